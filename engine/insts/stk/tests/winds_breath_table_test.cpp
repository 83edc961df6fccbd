// The breath of the wind instruments from legacy function table 1: once the
// table exists every note follows it over its duration and the breath
// p-field is ignored. (Table 1 stays for the life of the process, so these
// notes have a test program of their own.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

double rms(const std::vector<short> &s, std::size_t fromFrame, std::size_t toFrame) {
    double sum = 0.0;
    for (std::size_t f = fromFrame; f < toFrame; ++f) sum += double(s[2 * f]) * s[2 * f];
    return std::sqrt(sum / double(toFrame - fromFrame));
}

TEST(WindsBreathTable, NotesFollowTableOne) {
    sonovar_test::startEngine(2, 512);
    // Full breath for the first half of each note, none for the second.
    ASSERT_EQ(sonovar_test::parse("makegen(1, 24, 1000, 0,1, 0.5,1, 0.51,0, 1,0)"), 0);
    // The last p-field asks for no breath at all; the table overrides it.
    for (const char *score :
         {"MBRASS(0, 1, 1000, 220, 403, 440, 1, 0.5, 0)", "MCLAR(0, 1, 2000, 220, 0, 1, 0.5, 0.5, 0)",
          "MBLOWBOTL(0, 1, 20000, 220, 0, 1, 0.5, 0)", "MBLOWHOLE(0, 1, 5000, 220, 0, 1, 0.5, 0, 0, 0.5, 0)",
          "MSAXOFONY(0, 1, 5000, 220, 0, 1, 0.5, 0.5, 0.2, 0.5, 0)"}) {
        flush_sched();
        ASSERT_EQ(sonovar_test::parse(score), 0) << score;
        const std::vector<short> s = sonovar_test::pull(90);
        // Note frames 0 to 44,099 sit at 512 to 44,611.
        const double blown = rms(s, 512 + 11025, 512 + 22050);
        const double after = rms(s, 512 + 33075, 512 + 44100);
        EXPECT_GT(blown, 100.0) << score;
        EXPECT_LT(after, 0.05 * blown) << score;
    }
}

}  // namespace
