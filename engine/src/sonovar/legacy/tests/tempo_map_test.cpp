// The tempo map against constant-acceleration kinematics.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"
#include "table_test_support.h"
#include "legacyfuncs.h"
#include "tempo.h"

using table_test::call;

namespace {

class TempoMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sonovar_test::startEngine(); }
    void SetUp() override {
        reset_print();
        call(tbase, {60});
        std::fflush(stdout);
        call(tempo, {});
    }
};

TEST_F(TempoMap, WithoutAMapBeatsAreSeconds) {
    EXPECT_EQ(time_beat(3), 3);
    EXPECT_EQ(time_beat(-1), 0);
    EXPECT_EQ(beat_time(3), 3);
}

TEST_F(TempoMap, ConstantTempo) {
    call(tempo, {0, 60});
    EXPECT_FLOAT_EQ(time_beat(4), 4);
    EXPECT_FLOAT_EQ(beat_time(4), 4);
    call(tempo, {0, 120});
    EXPECT_FLOAT_EQ(time_beat(4), 2);
    EXPECT_FLOAT_EQ(beat_time(2), 4);
}

// From 1 to 2 beats per second over 4 beats: a = (4 - 1) / 8, and beat b is
// reached at (sqrt(1 + 2ab) - 1) / a; past beat 4 the tempo stays 2.
TEST_F(TempoMap, ConstantAcceleration) {
    call(tempo, {0, 60, 4, 120});
    EXPECT_NEAR(time_beat(4), 8.0 / 3.0, 1e-5);
    EXPECT_NEAR(time_beat(6), 8.0 / 3.0 + 1.0, 1e-5);
    const double a = 3.0 / 8.0;
    EXPECT_NEAR(time_beat(2), (std::sqrt(1 + 2 * a * 2) - 1) / a, 1e-5);
    EXPECT_NEAR(beat_time(8.0f / 3.0f), 4, 1e-4);
    EXPECT_NEAR(call(m_tb, {4}), 8.0 / 3.0, 1e-5);
    EXPECT_NEAR(call(m_bt, {8.0 / 3.0}), 4, 1e-4);
}

TEST_F(TempoMap, TimeBase) {
    call(tbase, {1});
    call(tempo, {0, 2});
    EXPECT_FLOAT_EQ(time_beat(4), 2);
}

TEST_F(TempoMap, AtMostTenPairs) {
    // Tempo 60 at beats 0 .. 9; the 11th and 12th pairs would double it.
    call(tempo, {0, 60, 1, 60, 2, 60, 3, 60, 4, 60, 5, 60, 6, 60, 7, 60, 8, 60, 9, 60, 10, 120, 11, 120});
    EXPECT_FLOAT_EQ(time_beat(12), 12);
}

TEST_F(TempoMap, ClearingPrintsAndReturnsMinusOne) {
    call(tempo, {0, 120});
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(call(tempo, {}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "n_args = 0\nTempo changes cleared out\n");
    EXPECT_EQ(time_beat(4), 4);
}

TEST_F(TempoMap, Refusals) {
    for (auto args : {std::initializer_list<table_test::V>{0, 0}, {0, -60}, {0, 60, 4}, {4, 60, 2, 60}}) {
        reset_print();
        EXPECT_EQ(call(tempo, args), -1);
    }
    EXPECT_EQ(time_beat(4), 4);  // the map stays off
}

}  // namespace
