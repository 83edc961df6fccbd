// Depth and size of composite fields, the makers' refusal beyond the limits,
// and release of chains far longer than any maker allows without recursion.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

#include "PField.h"
#include "engine_fixture.h"
#include "pfield_modifiers.h"
#include "pfield_test_support.h"
#include "tablemod.h"

namespace {

using pf_test::H;

void onStack(std::size_t bytes, const std::function<void()> &body) {
    ASSERT_TRUE(sonovar_test::runOnStack(bytes, body));
}

double one(double, double b) { return b; }

}  // namespace

// Counted by hand: a table is 1 deep and reads 1 field; a binary operator
// over two reads itself and both; a shared operand counts once per use.
TEST(FieldLimits, DepthAndSizeCountEveryLevelAndUse) {
    sonovar_test::startEngine();
    H t(pf_test::table({0, 1}));
    PField *c = new ConstPField(2);
    PField *sum = RefCounted::ref(new PFieldBinaryOperator(t.f(), c, one));
    PField *twice = RefCounted::ref(new PFieldBinaryOperator(sum, sum, one));
    PField *clip = RefCounted::ref(new ClipPField(twice, c, nullptr));
    EXPECT_EQ(t.f()->depth(), 1);
    EXPECT_EQ(t.f()->size(), 1);
    EXPECT_EQ(sum->depth(), 2);
    EXPECT_EQ(sum->size(), 3);
    EXPECT_EQ(twice->depth(), 3);
    EXPECT_EQ(twice->size(), 7);
    EXPECT_EQ(clip->depth(), 4);
    EXPECT_EQ(clip->size(), 9);
    EXPECT_EQ(t.f()->tableValues(), 2);
    EXPECT_EQ(twice->tableValues(), 4);
    PField::release(clip);
    PField::release(twice);
    PField::release(sum);
}

// Two million links made directly (no maker would) are released on a 256 KB
// stack: releasing never recurses.
TEST(FieldLimits, ReleasingAVeryLongChainDoesNotRecurse) {
    sonovar_test::startEngine();
    onStack(256 * 1024, [] {
        PField *chain = RefCounted::ref(new ConstPField(1));
        for (int i = 0; i < 1000000; ++i) {
            PField *next = RefCounted::ref(new PFieldBinaryOperator(chain, new ConstPField(1), one));
            PField::release(chain);
            chain = next;
            next = RefCounted::ref(new ConverterPField(chain, ConverterPField::boost));
            PField::release(chain);
            chain = next;
        }
        EXPECT_GT(chain->depth(), kMaxFieldDepth);
        PField::release(chain);
    });
}

// The makers refuse one level past the limit and take the level before it.
TEST(FieldLimits, MakersRefuseOneLevelPastTheLimit) {
    sonovar_test::startEngine();
    Handle h = pf_test::table({0, 1, 0.5});
    refHandle(h);
    for (int depth = 2; depth <= kMaxFieldDepth; ++depth) {
        Arg args[2];
        args[0] = h;
        args[1] = "ampdb";
        Handle next = makeconverter(args, 2);
        ASSERT_NE(next, nullptr) << depth;
        refHandle(next);
        unrefHandle(h);
        h = next;
        ASSERT_EQ(static_cast<PField *>(h->ptr)->depth(), depth);
    }
    reset_print();
    Arg args[3];
    args[0] = h;
    args[1] = "clip";
    args[2] = 0.0;
    EXPECT_EQ(makefilter(args, 3), nullptr);
    EXPECT_TRUE(sonovar_test::said("[makefilter]:  The field would be 1001 fields deep; the limit is 1000."))
        << sonovar_test::allMessages();
    unrefHandle(h);
}
