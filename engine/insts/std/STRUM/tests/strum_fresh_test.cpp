// Repeatability: the same score rendered by two fresh engines, this
// process's and a child's, gives the same samples to the bit.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "engine_fixture.h"

using namespace sonovar_test;

namespace {

// Renders a score in a fresh engine and returns the hash of its samples.
uint64_t renderHash(const char *score) {
    startEngine();
    parse(score);
    return hashSamples(pull(100));
}

TEST(StrumFresh, TheSameScoreInTwoFreshEnginesIsBitIdentical) {
    const char *score =
        "makegen(2, 24, 1000, 0,0, 1,1)\n"
        "START1(0, 0.3, 8.00, 1, 0.1, 2, 1, 7.00, 1, 0.3, 10000, 2, 0.3)\n"
        "FRET1(0.3, 0.3, 8.04, 1, 0.1, 2, 1, 7.04, 1, 0.3, 10000, 0.7)\n"
        "BEND(0.6, 0.4, 8.04, 8.07, 2, 1, 0.1, 10, 0.5)";
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint64_t h = renderHash(score);
        const ssize_t w = write(fds[1], &h, sizeof h);
        _exit(w == sizeof h ? 0 : 1);
    }
    uint64_t theirs = 0;
    const ssize_t r = read(fds[0], &theirs, sizeof theirs);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(static_cast<ssize_t>(sizeof theirs), r);
    EXPECT_EQ(theirs, renderHash(score));
}

}  // namespace
