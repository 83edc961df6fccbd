// Arithmetic on fields in score text gives fields whose range is the
// operands' ranges combined: `+ - * / %` by interval arithmetic, a divisor
// that may be 0 and a power with no bound known.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PField.h"
#include "engine_fixture.h"
#include "orvo.h"

namespace {

struct Case {
    const char *expression;  // over l, an LFO from -1 to 3, and t, a table from 2 to 4
    bool known;
    double lo, hi;
};

// The field a score variable holds.
PField *variable(const char *name) {
    Symbol *s = lookup(strsave(name));  // names are interned: found by pointer
    if (!s || !s->v.handle) return nullptr;
    return static_cast<PField *>(s->v.handle->ptr);
}

TEST(FieldArithmeticRanges, OperatorsCombineTheOperandsRanges) {
    sonovar_test::startEngine();
    const Case cases[] = {
        {"l + 10", true, 9, 13},
        {"10 - l", true, 7, 11},
        {"l - t", true, -5, 1},
        {"l * -2", true, -6, 2},
        {"l * t", true, -4, 12},
        {"l / t", true, -0.5, 1.5},
        {"12 / t", true, 3, 6},
        {"t / l", false, 0, 0},  // l passes 0: the quotient there is a stand-in
        // Remainders of whole parts: below the divisor's magnitude, with the
        // dividend's sign; a t of 2..4 leaves at most 3 of l's -1..3.
        {"l % t", true, -3, 3},
        {"l ** 2", false, 0, 0},
        {"(l + 1) * (t - 2) / 4 + 100", true, 100, 102},
    };
    for (const Case &c : cases) {
        const std::string score = std::string(
                                      "l = makeLFO(\"tri\", 3, -1, 3)\n"
                                      "t = maketable(\"line\", \"nonorm\", 100, 0,2, 1,4)\n"
                                      "f = ") +
                                  c.expression + "\n";
        ASSERT_EQ(0, sonovar_test::parse(score.c_str())) << c.expression;
        PField *f = variable("f");
        ASSERT_NE(nullptr, f) << c.expression;
        const ValueRange r = f->valueRange();
        ASSERT_EQ(c.known, r.known) << c.expression;
        if (!r.known) continue;
        EXPECT_NEAR(c.lo, r.lo, 1e-6) << c.expression;
        EXPECT_NEAR(c.hi, r.hi, 1e-6) << c.expression;
        // Read as a note reads it, over a few cycles of the LFO.
        for (int i = 0; i < 5000; ++i) {
            const double v = f->doubleValue(i / 4999.0);
            ASSERT_TRUE(v >= r.lo && v <= r.hi) << c.expression << ": " << v;
        }
    }
}

}  // namespace
