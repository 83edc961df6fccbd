// Strings in instrument calls: every p-field that takes a name, instrument
// by instrument, keeps taking one; a string in any other p-field of any
// instrument refuses the note, naming the p-field, instead of playing with
// the string's id (a number in the millions) as its value.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Sonovar.h"
#include "engine_fixture.h"

using namespace sonovar_test;

namespace {

// The p-fields that take a name; MULTEQ's band types repeat every five.
const struct {
    const char *inst;
    std::vector<int> fields;
} kNameFields[] = {
    {"BUTTER", {4}}, {"EQ", {4}}, {"FOLLOWBUTTER", {7}}, {"FLANGE", {9}}, {"MULTEQ", {5, 10, 15, 20}},
};
constexpr int kFields = 24;

class StringFields : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        reset_print();
    }
    void TearDown() override { flush_sched(); }
};

TEST_F(StringFields, OnlyTheNameFieldsOfEachInstrumentTakeAString) {
    std::set<std::pair<std::string, int>> takesName;
    for (const auto &entry : kNameFields)
        for (int field : entry.fields) takesName.insert({entry.inst, field});
    int instruments = 0;
    for (rt_item *item = Sonovar::rt_list; item; item = item->next) {
        if (!item->rt_ptr) continue;
        ++instruments;
        for (int field = 0; field < kFields; ++field) {
            std::vector<Arg> args(kFields, numArg(0.0));
            args[field] = strArg("lowpass");
            reset_print();
            Arg ret;
            Sonovar::dispatch(item->rt_name, args.data(), kFields, &ret);
            flush_sched();
            const std::string refusal = std::string("*** FATAL ERROR [") + item->rt_name + "]:  p" +
                                        std::to_string(field) + " must be a number, not a string.";
            const bool named = takesName.count({item->rt_name, field}) > 0;
            EXPECT_EQ(!named, said(refusal)) << item->rt_name << " p" << field << "\n" << allMessages();
        }
    }
    EXPECT_EQ(106, instruments);
}

TEST_F(StringFields, AStringIsRefusedBeforeTheNoteIsMadeOrHeard) {
    // Played with "abc" as its amplitude the note would clip at every frame.
    const Stereo s = playStereo("WAVETABLE(0, 0.1, \"abc\", 440, 0.5)", 10);
    ASSERT_EQ(10u * 512u, s.left.size());
    for (size_t i = 0; i < s.left.size(); ++i) ASSERT_EQ(0, s.left[i]) << i;
    EXPECT_TRUE(said("*** FATAL ERROR [WAVETABLE]:  p2 must be a number, not a string.")) << allMessages();
    EXPECT_FALSE(said("CLIPPING"));
    // The notes made by name are refused alike.
    for (const char *call : {"makeinstrument(\"WAVETABLE\", 0, 0.1, 1000, \"abc\")",
                             "iwrap(\"WAVETABLE\", 0, 0.1, 1000, \"abc\")"}) {
        reset_print();
        parse(call);
        EXPECT_TRUE(said("*** FATAL ERROR [WAVETABLE]:  p3 must be a number, not a string."))
            << call << "\n"
            << allMessages();
    }
}

}  // namespace
