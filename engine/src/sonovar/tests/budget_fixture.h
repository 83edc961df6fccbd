// A test of what notes hold against the note-memory budget: the engine
// started, nothing scheduled and the default budget (1 GB) before and after
// each test.
#pragma once

#include <gtest/gtest.h>

#include "Option.h"
#include "engine_fixture.h"
#include "sonovar_api.h"

namespace sonovar_test {

class BudgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        Option::noteMemory(1LL << 30);
        reset_print();
    }
    void TearDown() override {
        flush_sched();
        pull(1);
        Option::noteMemory(1LL << 30);
    }
};

}  // namespace sonovar_test
