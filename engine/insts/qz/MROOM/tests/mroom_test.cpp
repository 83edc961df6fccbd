// MROOM: the direct path's delay is the distance over the speed of sound
// (1,086 feet per second), read between two frames; the path points are
// consumed by the note; the refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Mroom : public ProcessorTest {};

// With reflectivity 0 (p7), every reflected tap has gain 0, so the reverberators get silence and
// only the direct path sounds.
TEST_F(Mroom, ADirectPathIsItsDistanceOverTheSpeedOfSound) {
    const double c = 20000.0;
    const std::string in = click(c, 0.1);
    // The source at (0, 10), the ears at (+-0.1, 1); no reflections.
    const Stereo out = process(in,
                               "timeset(0, 0, 10)\ntimeset(1, 0, 10)\n"
                               "MROOM(0, 0, 0.1, 1, 5, 20, 1, 0, 0.1)",
                               1.2);
    // The distance is hypot(0.1, 9) = 9.00056 ft, so 9.00056 / 1086 × 44100 ≈ 365.49 frames: whole
    // is 365 and f is about 0.49.
    const double frames = std::hypot(0.1, 9.0) / 1086.0 * 44100.0;  // 365.49
    const int whole = static_cast<int>(frames);
    const double f = frames - whole;
    ASSERT_EQ(365, whole);
    ASSERT_GT(out.left.size(), 44100u);
    // The ears sit symmetrically about x = 0 under a source at x = 0, so both channels get the
    // same delay and the same figures.
    for (const Signal *s : {&out.left, &out.right}) {
        // The fractional read puts 1 - f of the click on frame whole - 1 and f on frame whole.
        EXPECT_NEAR((1.0 - f) * c, (*s)[whole - 1], 1.0);
        EXPECT_NEAR(f * c, (*s)[whole], 1.0);
        for (std::size_t n = 0; n < s->size(); ++n) {
            if (n != static_cast<std::size_t>(whole - 1) && n != static_cast<std::size_t>(whole)) {
                ASSERT_EQ(0.0, (*s)[n]) << n;
            }
        }
    }
    // The points went with that note.
    reset_print();
    // The first note's init emptied the path, so a note with no timeset calls of its own is
    // refused.
    process(in, "MROOM(0, 0, 0.1, 1, 5, 20, 1, 0, 0.1)", 0.05);
    EXPECT_TRUE(sonovar_test::said("Must have at least two timeset calls before MROOM."));
}

// The source sits on the +0.1 ear, so its direct distance is 0, and kNearest keeps the other
// paths' levels finite.
TEST_F(Mroom, ASourceAtAnEarStillPlays) {
    const Stereo out = process(click(20000, 0.1),
                               "timeset(0, 0.1, 1)\ntimeset(1, 0.1, 1)\n"
                               "MROOM(0, 0, 0.1, 1, 5, 20, 1, 50, 0.1)",
                               1.2);
    EXPECT_GT(out.left.size(), 44100u);
    EXPECT_FALSE(sonovar_test::said("FATAL"));
}

TEST_F(Mroom, Refusals) {
    const std::string in = click(10000, 0.1);
    struct Case {
        std::string score, message;
    } cases[] = {
        {"timeset(1, 0, 10)\ntimeset(0, 0, 10)\nMROOM(0, 0, 0.1, 1, 5, 20, 1, 0, 0.1)",
         "timeset times must increase and end after 0."},
        {"timeset(-1, 0, 10)\ntimeset(0, 0, 10)\nMROOM(0, 0, 0.1, 1, 5, 20, 1, 0, 0.1)",
         "timeset times must increase and end after 0."},
        {"timeset(0, 0, 10)\ntimeset(1, 0, 10)\nMROOM(0, 0, 0.1, 1, 5, 20, 1, 0, 0.1, -1, 0)",
         "Update rate must be greater than 0."},
        {"timeset(0, 0, 10)\ntimeset(1, 0, 10)\nMROOM(0, 0, 0.1, 1, 5, 20, 1, 0, 0.1, -2)",
         "You asked for channel -2 of a 1-channel input file."},
        {"timeset(0, 0, 10)\nMROOM(0, 0, 0.1, 1, 5, 20, 1, 0, 0.1)",
         "Must have at least two timeset calls before MROOM."},
    };
    for (const Case &c : cases) {
        // A note refused before it takes the points leaves them: start empty.
        process(in, "MROOM(0, 0, 0.1, 1, 5, 20, 1, 0, 0.1)", 0.05);
        reset_print();
        process(in, c.score, 0.05);
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.score << "\n" << sonovar_test::allMessages();
    }
    process(in, "MROOM(0, 0, 0.1, 1, 5, 20, 1, 0, 0.1)", 0.05);
    ASSERT_EQ(0, sonovar_test::parse("print_on(3)"));  // warnings
    reset_print();
    std::string many;
    // 101 points: the 101st call is warned about and dropped, and the note still plays from the
    // first 100.
    for (int i = 0; i <= 100; ++i) many += "timeset(" + std::to_string(i) + ", 0, 10)\n";
    const Stereo out = process(in, many + "MROOM(0, 0, 0.1, 1, 5, 20, 1, 0, 0.1)", 1.2);
    EXPECT_TRUE(sonovar_test::said("Can only have 100 timeset calls for each MROOM."));
    EXPECT_GT(peak(out.left), 1000.0) << sonovar_test::allMessages();
    // Sets the print level back to 2 after the warnings check.
    ASSERT_EQ(0, sonovar_test::parse("print_on(2)"));
}

}  // namespace
