// Input channel p-fields that are not a number or lie far beyond int's
// range are refused like any other channel outside the input, naming the
// channel as -1 or the nearest end of int's range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument_fixture.h"

using namespace sonovar_test;

namespace {

class ChannelFields : public SoxInputTest {
protected:
    void prepare() override {
        ASSERT_TRUE(soxfiles::fromSamples(file_, 1, std::vector<short>(4410, 1000)));
        open(file_);
        ASSERT_EQ(0, parse("makegen(-2, 24, 1000, 0,0, 1,0) nan = (-1) ** 0.5"));
    }
    std::string file_ = dir.file("mono.wav");
};

TEST_F(ChannelFields, NaNAndHugeChannelsAreRefusedAsChannelsOutsideTheInput) {
    // The call, with @ where the channel goes.
    const char *const calls[] = {
        "SCRUB(0, 0, 0.1, 1, 1, 4, 20, @)",
        "TRANS(0, 0, 0.1, 1, 0, @)",
        "TRANS3(0, 0, 0.1, 1, 0, @)",
        "TRANSBEND(0, 0, 0.1, 1, 2, @)",
        "MOCKBEND(0, 0, 0.1, 1, 2, @)",
        "REVMIX(0, 0.1, 0.1, 1, @)",
        "MULTICOMB(0, 0, 0.1, 1, 100, 200, 0.5, @)",
        "AM(0, 0, 0.1, 1, 110, @, 0.5)",
    };
    const struct {
        const char *value;
        const char *channel;
    } values[] = {{"nan", "-1"}, {"1.0e30", "2147483647"}, {"-1.0e30", "-2147483648"}};
    for (const char *call : calls) {
        for (const auto &v : values) {
            std::string note = call;
            note.replace(note.find('@'), 1, v.value);
            reset_print();
            parse(note.c_str());
            EXPECT_TRUE(said(std::string("You asked for channel ") + v.channel + " of a 1-channel"))
                << note << "\n"
                << allMessages();
            flush_sched();
        }
    }
}

}  // namespace
