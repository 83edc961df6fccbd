// The signal-processing conventions through small test instruments played
// from score text: type selectors by number or name, controls from a
// p-field or a legacy slot spanning the input duration, the default pan,
// and recompute-on-change caches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "QzInstrument.h"
#include "Sonovar.h"
#include "engine_fixture.h"
#include "testing.h"

using namespace sonovar_test;

namespace {

const char *const kNames[] = {"lowpass", "highpass", "bandpass"};
const QzInstrument::TypeList kTypes = {kNames, 3, 1};

// QZTYPE(start, dur, type): plays 1000 x (the type's index + 1) on the left,
// the type re-read at each update unless it was named.
class QZTYPE : public QzInstrument {
public:
    int init(double p[], int n) override {
        _nargs = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        _type = initType(p[2], kTypes);
        if (_type < 0) return die(name(), "bad type");
        return static_cast<int>(nSamps());
    }
    int run() override {
        double p[3];
        for (int f = 0; f < framesToRun(); ++f) {
            if (updateDue()) {
                update(p, 3, 1u << 2);
                if (!_typeByName) _type = updateType(p[2], kTypes);
            }
            emit(1000.0f * (_type + 1), 1.0f);
        }
        return framesToRun();
    }

private:
    int _type = 0;
};

// QZCTL(start, dur, ringdown[, value[, pan]]): plays the control at p3, or
// else legacy slot 2 spread over dur, for dur + ringdown; pan from p4, its
// declared default 0.5 when absent.
class QZCTL : public QzInstrument {
public:
    QZCTL() {
        static const PFieldDecl kFields[] = {{PRead::kAtStart, 0},
                                             {PRead::kAtStart, 0},
                                             {PRead::kAtStart, 0},
                                             {PRead::kChanges, 0},
                                             {PRead::kChanges, 0.5}};
        declare(kFields);
    }
    int init(double p[], int n) override {
        _nargs = n;
        if (rtsetoutput(p[0], p[1] + p[2], this) == -1) return -1;
        return initControl(
                   _c, 3, 2, static_cast<float>(p[1]),
                   "Either use the value pfield (p3) or make an old-style gen function in slot %d.") == -1
                   ? -1
                   : static_cast<int>(nSamps());
    }
    int run() override {
        double p[5];
        for (int f = 0; f < framesToRun(); ++f) {
            if (updateDue()) {
                update(p, 5);
                _v = static_cast<float>(controlValue(_c, p));
                _pan = static_cast<float>(field(p, 4));
            }
            emit(_v, _pan);
        }
        return framesToRun();
    }

private:
    Control _c;
    float _v = 0.0f, _pan = 0.0f;
};

// QZLATER(start, dur, required, slot[, value]): the control at p4, or else
// legacy slot `slot`, needed now only when `required`; plays its value on
// the left, -1 when the note has none.
class QZLATER : public QzInstrument {
public:
    int init(double p[], int n) override {
        _nargs = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        return initControlIf(
                   p[2] != 0.0, _c, 4, toInt(p[3]), static_cast<float>(p[1]),
                   "Either use the later pfield (p4) or make an old-style gen function in slot %d.") == -1
                   ? -1
                   : static_cast<int>(nSamps());
    }
    int run() override {
        double p[5];
        for (int f = 0; f < framesToRun(); ++f) {
            if (updateDue()) {
                update(p, 5);
                _v = present(_c) ? static_cast<float>(controlValue(_c, p)) : -1.0f;
            }
            emit(_v, 1.0f);
        }
        return framesToRun();
    }

private:
    Control _c;
    float _v = 0.0f;
};

// QZTAB(start, dur, slot[, table]): plays, on the left, the length of the
// table from p3 or else from legacy slot `slot`, and its first value on the
// right; -1 on both when there is neither.
class QZTAB : public QzInstrument {
public:
    int init(double p[], int n) override {
        _nargs = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        int length = -1;
        const double *table = fieldOrSlotTable(3, toInt(p[2]), &length);
        _length = table ? static_cast<float>(length) : -1.0f;
        _first = table ? static_cast<float>(table[0]) : -1.0f;
        if (!table && length != 0) return die(name(), "length not cleared");
        return static_cast<int>(nSamps());
    }
    int run() override {
        const float frame[2] = {_length, _first};
        for (int f = 0; f < framesToRun(); ++f) emitFrame(frame);
        return framesToRun();
    }

private:
    float _length = 0.0f, _first = 0.0f;
};

template <class T>
Instrument *make(const char *name) {
    Instrument *inst = new T;
    inst->set_bus_config(name);
    return inst;
}

rt_item g_items[] = {
    {nullptr, [] { return make<QZTYPE>("QZTYPE"); }, "QZTYPE", {2}},
    {nullptr, [] { return make<QZCTL>("QZCTL"); }, "QZCTL"},
    {nullptr, [] { return make<QZTAB>("QZTAB"); }, "QZTAB"},
    {nullptr, [] { return make<QZLATER>("QZLATER"); }, "QZLATER"},
};

class QzConventions : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        for (rt_item &item : g_items)
            if (!Sonovar::findInstrument(item.rt_name)) addrtInst(&item);
        reset_print();
    }
};

TEST_F(QzConventions, TypesByNumberOrByTheFirstFiveCharactersOfAName) {
    struct Case {
        const char *type;
        int level;  // 1000 x (index + 1), or 0 when refused
    } cases[] = {
        {"1", 1000},
        {"3.7", 3000},
        {"\"highpass\"", 2000},
        {"\"bandp\"", 3000},
        {"\"lowpassfilter\"", 1000},
        {"\"Lowpass\"", 0},
        {"\"band\"", 0},
        {"4", 0},
        {"0", 0},
        {"\"\"", 0},
    };
    for (const Case &c : cases) {
        reset_print();
        const Stereo s = playStereo(std::string("QZTYPE(0, 0.01, ") + c.type + ")", 2);
        ASSERT_EQ(1024u, s.left.size()) << c.type;
        EXPECT_EQ(c.level, s.left[512 + 5]) << c.type;
        EXPECT_EQ(c.level == 0, said("bad type")) << c.type;
    }
}

TEST_F(QzConventions, ANumericTypeIsReadAgainAndANamedOneStaysFixed) {
    // A table stepping from 1 to 3 halfway; 7 at update falls back to the
    // first type.
    const Stereo s =
        playStereo("QZTYPE(0, 1, maketable(\"line\", \"nonorm\", 1000, 0,1, 0.5,1, 0.5,3, 1,3))", 90);
    EXPECT_EQ(1000, s.left[512 + 100]);
    EXPECT_EQ(3000, s.left[512 + 44000]);
    const Stereo t = playStereo("QZTYPE(0, 1, maketable(\"line\", \"nonorm\", 1000, 0,2, 1,7))", 90);
    EXPECT_EQ(2000, t.left[512 + 100]);
    EXPECT_EQ(1000, t.left[512 + 44000]);
    // A name fixes the type even where the field would change.
    const Stereo u = playStereo("QZTYPE(0, 0.1, \"bandpass\")", 10);
    for (int f : {10, 2000, 4000}) EXPECT_EQ(3000, u.left[512 + f]);
}

TEST_F(QzConventions, AControlComesFromItsFieldOrElseASlotSpanningTheInput) {
    // The field, with the default pan 0.5.
    Stereo s = playStereo("QZCTL(0, 0.1, 0, 8000)", 12);
    EXPECT_EQ(4000, s.left[512 + 100]);
    EXPECT_EQ(4000, s.right[512 + 100]);
    // Neither: refused, the slot named.
    reset_print();
    parse("QZCTL(0, 0.1, 0)");
    EXPECT_TRUE(said("Either use the value pfield (p3) or make an old-style gen function in slot 2."));
    // A slot-2 ramp from 0 to 10000 (a negative slot: not rescaled) spans the 0.5 s of input and holds its
    // last value through a 0.2 s ring-down.
    ASSERT_EQ(0, parse("makegen(-2, 24, 1000, 0, 0, 1, 10000)"));
    s = playStereo("QZCTL(0, 0.5, 0.2)", 70);
    const int input = 22050;
    EXPECT_NEAR(0.0, s.left[512 + 0], 1.0);
    EXPECT_NEAR(2500.0, s.left[512 + input / 2 - input / 2 % 44], 2500.0 * 0.01);
    EXPECT_NEAR(5000.0, s.left[512 + input + 100], 5000.0 * 0.005);
    EXPECT_EQ(s.left[512 + input + 100], s.left[512 + input + 8000]);
}

TEST_F(QzConventions, AControlNeededOnlyLaterIsTakenWhereItIsAndNeverRefuses) {
    ASSERT_EQ(0, parse("makegen(-6, 24, 1000, 0, 300, 1, 300)"));
    struct Case {
        const char *note;
        int level;  // 0 when refused
        bool refused;
    } cases[] = {
        {"QZLATER(0, 0.01, 0, 21)", -1, false},  // neither: nothing, and quiet
        {"QZLATER(0, 0.01, 1, 21)", 0, true},    // neither but needed: refused
        {"QZLATER(0, 0.01, 0, 21, 700)", 700, false},
        {"QZLATER(0, 0.01, 0, 6)", 300, false},  // the slot
        {"QZLATER(0, 0.01, 1, 6)", 300, false},
        {"QZLATER(0, 0.01, 0, 6, 700)", 700, false},  // the field over the slot
    };
    for (const Case &c : cases) {
        reset_print();
        const Stereo s = playStereo(c.note, 2);
        EXPECT_EQ(c.refused,
                  said("Either use the later pfield (p4) or make an old-style gen function in slot 21."))
            << c.note;
        if (!c.refused) {
            ASSERT_EQ(1024u, s.left.size()) << c.note;
            EXPECT_EQ(c.level, s.left[512 + 5]) << c.note;
        }
    }
}

TEST_F(QzConventions, ATableComesFromItsFieldOrElseALegacySlot) {
    ASSERT_EQ(0, parse("makegen(-7, 2, 4, 40, 41, 42, 43)"));
    // The field's table wins over the slot's.
    Stereo s = playStereo("QZTAB(0, 0.01, 7, maketable(\"literal\", \"nonorm\", 3, 10, 20, 30))", 2);
    EXPECT_EQ(3, s.left[512 + 5]);
    EXPECT_EQ(10, s.right[512 + 5]);
    // No field, or a field that is a number: the slot.
    for (const char *score : {"QZTAB(0, 0.01, 7)", "QZTAB(0, 0.01, 7, 5)"}) {
        s = playStereo(score, 2);
        EXPECT_EQ(4, s.left[512 + 5]) << score;
        EXPECT_EQ(40, s.right[512 + 5]) << score;
    }
    // Neither: no table, length 0, and not a word said.
    reset_print();
    s = playStereo("QZTAB(0, 0.01, 19)", 2);
    EXPECT_EQ(-1, s.left[512 + 5]);
    EXPECT_EQ(-1, s.right[512 + 5]);
    EXPECT_FALSE(said("length not cleared"));
    EXPECT_FALSE(said("You haven't allocated function"));
}

struct Caches : QzInstrument {
    using QzInstrument::changed;
    int run() override { return 0; }
};

TEST(QzCaches, StartLowestAndCountEveryChangeIncludingNaN) {
    EXPECT_EQ(std::numeric_limits<float>::lowest(), QzInstrument::kLowestFloat);
    EXPECT_EQ(std::numeric_limits<double>::lowest(), QzInstrument::kLowestDouble);
    float cache = QzInstrument::kLowestFloat;
    EXPECT_TRUE(Caches::changed(cache, -1e30f));  // any valid value differs from the start
    EXPECT_FALSE(Caches::changed(cache, -1e30f));
    EXPECT_TRUE(Caches::changed(cache, std::nanf("")));
    EXPECT_TRUE(Caches::changed(cache, std::nanf("")));
    EXPECT_TRUE(Caches::changed(cache, 2.0f));
    EXPECT_EQ(2.0f, cache);
}

}  // namespace
