// modtable and field arithmetic against plain array operations.
#include <algorithm>
#include <numeric>

#include "tablemod.h"
#include "tables.h"
#include "pfield_test_support.h"

using namespace pf_test;
using sonovar_test::allMessages;

namespace {

// Starts the engine and empties the message buffer before every test, so each test's messages are
// its own.
class TableMod : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine();
        reset_print();
    }
};

// Reads each index through `at`, so a result is compared by what it yields, whether or not it is a
// plain table.
std::vector<double> elements(const H &h) {
    std::vector<double> out(h.f()->values());
    for (int i = 0; i < (int) out.size(); ++i) out[i] = h.at(i);
    return out;
}

// The score function, not the C library's integer division.
Handle (*const fieldDiv)(const Arg[], int) = div;

// The repeated 1 and uneven values make any wrong order or offset visible.
const std::vector<double> kValues = {3, 1, 4, 1, 5, 9, 2, 6};

TEST_F(TableMod, ReverseShiftConcatMatchArrayOperations) {
    H t(table(kValues));
    std::vector<double> rev = kValues;
    std::reverse(rev.begin(), rev.end());
    H r(make(modtable, {t.h, "reverse"}));
    EXPECT_EQ(rev, elements(r));
    EXPECT_TRUE(is_table(r.f()));

    // The shifts cover no shift, negatives, exactly the length (no change), more than the length
    // (21 acts as 5) and a large negative (-100 acts as -4).
    for (int s : {0, 1, 3, -1, -5, 8, 21, -100}) {
        H sh(make(modtable, {t.h, "shift", s}));
        std::vector<double> roll = kValues;
        const int n = (int) roll.size();
        // Rotating to start at (n - s % n) % n rolls right by s. For s = 3 the start is 5. For s =
        // -100, s % n is -4, so the start is 12 % 8 = 4.
        std::rotate(roll.begin(), roll.begin() + ((n - s % n) % n), roll.end());  // roll right by s
        EXPECT_EQ(roll, elements(sh)) << s;
    }

    H t2(table({7, 8}));
    H c(make(modtable, {t.h, "concat", t2.h}));
    std::vector<double> joined = kValues;
    joined.insert(joined.end(), {7, 8});
    EXPECT_EQ(joined, elements(c));
    // A real table of its full length: its array holds every value.
    ASSERT_TRUE(is_table(c.f()));
    ASSERT_EQ(10, c.f()->values());
    const double *arr = *c.f();
    EXPECT_EQ(joined, std::vector<double>(arr, arr + 10));
    // An index far past the end reads the last value, 8.
    EXPECT_EQ(8, c.at(100));
}

TEST_F(TableMod, ConcatAndReversePositions) {
    H t1(table({0, 1, 2})), t2(table({10}));
    H c(make(modtable, {t1.h, "concat", t2.h}));
    // The three values of t1 take the first three quarters of the position range. Position 0.5 is
    // 2/3 of t1's span 0..2, giving 4/3. Position 0.75 starts t2's single value, 10.
    EXPECT_DOUBLE_EQ(4.0 / 3.0, c(0.5));  // t1 at 2/3
    EXPECT_EQ(10, c(0.75));
    H r(make(modtable, {t1.h, "reverse"}));
    // The reversed table is {2, 1, 0}. Position 0.25 of span 2 is index 0.5, giving 1.5. Position
    // 2, past the end, gives the last value, 0.
    EXPECT_DOUBLE_EQ(1.5, r(0.25));
    EXPECT_EQ(0, r(2));
}

TEST_F(TableMod, DrawRampsAndNormalize) {
    H t(table(std::vector<double>(11, 0.0)));
    // Drawing 1.0 at slot 5 with width 4 writes a ramp into t's own array, rising through 0.5 at
    // slot 4 and falling through 0.5 at slot 6. The result reads 1 at first and 0 on the next
    // read.
    H d(make(modtable, {t.h, "draw", "literal", 5, 1.0, 4}));
    EXPECT_EQ(1, d(0));
    const double *arr = *t.f();
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 0.5, 1, 0.5, 0, 0, 0, 0}), std::vector<double>(arr, arr + 11));
    EXPECT_EQ(0, d(0));

    H small(table({0, 0, 0, 0}));
    // Without "literal", the position 2 wrote 7 into slot 3, the last of four.
    H d2(make(modtable, {small.h, "draw", 2, 7}));
    EXPECT_EQ(1, d2(0));
    EXPECT_EQ(7, static_cast<double *>(*small.f())[3]);

    H pk(table({-2, 1}));
    // The largest magnitude is 2, so a peak of 0.5 scales by 0.25: -2 gives -0.5 and 1 gives 0.25.
    H nz(make(modtable, {pk.h, "normalize", 0.5}));
    EXPECT_EQ((std::vector<double>{-0.5, 0.25}), elements(nz));
    ASSERT_TRUE(is_table(nz.f()));
    EXPECT_EQ((std::vector<double>{-0.5, 0.25}),
              std::vector<double>(static_cast<double *>(*nz.f()), static_cast<double *>(*nz.f()) + 2));
    H zeros(table({0, 0}));
    // An all-zero table has no peak to scale to, and the call hands back the same field instead of
    // a copy.
    H same(make(modtable, {zeros.h, "normalize"}));
    EXPECT_EQ(zeros.f(), same.f());
}

TEST_F(TableMod, Arithmetic) {
    std::vector<double> v(100);
    std::iota(v.begin(), v.end(), 0.0);
    H t(table(v));
    H s(make(sub, {t.h, 1}));
    ASSERT_EQ(100, s.f()->values());
    for (int i = 0; i < 100; ++i) ASSERT_EQ(i - 1.0, s.at(i));
    // Division by zero gives 1e18 rather than infinity or an error.
    EXPECT_EQ(1e18, H(make(fieldDiv, {1, 0}))(0));
    EXPECT_EQ(0.25, H(make(fieldDiv, {1, 4}))(0));
    EXPECT_EQ(12, H(make(mul, {3, 4}))(0));
    EXPECT_EQ(7, H(make(add, {3, 4}))(0));
}

TEST_F(TableMod, Refusals) {
    H t(table({1, 2, 3}));
    // A product of a table and a constant is a field but not a table, which is what the reverse
    // and concat refusals below need.
    H notTable(make(mul, {t.h, 2}));
    struct Case {
        Args args;
        const char *said;
    } cases[] = {
        {{t.h, "shift"}, "Usage: table = modtable(table, \"shift\", shift)"},
        {{t.h, "spin"}, "usage: table = modtable(table, \"concat\", table2)"},
        {{notTable.h, "reverse"}, "usage: table = modtable(table, \"reverse\")"},
        {{t.h, "concat", notTable.h}, "Usage: table = modtable(table, \"concat\", table2)"},
        {{t.h, "draw", "fuzzy", 1, 2}, "Usage: table = modtable(table, \"draw\""},
        {{t.h, "draw", "literal", 1}, "Usage: table = modtable(table, \"draw\""},
    };
    // Each refusal must return null and print its usage line. The unknown word "spin" gets the
    // concat usage.
    for (const Case &c : cases) {
        reset_print();
        EXPECT_EQ(nullptr, modtable(c.args.data(), c.args.n));
        EXPECT_NE(std::string::npos, allMessages().find(c.said)) << allMessages();
    }
    reset_print();
    // A string operand to field arithmetic is refused with the usage text.
    EXPECT_EQ(nullptr, make(mul, {"x", 2}));
    EXPECT_NE(std::string::npos,
              allMessages().find("Usage: pfield = mul(arg1, arg2)\n(Args can be pfields or constants.)"));
}

}  // namespace
