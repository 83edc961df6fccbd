// Score text in, the number it evaluates to out, read back as the score's
// print shows it (12 significant digits).
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace tamo_test {

// Prints `expr` from the score and reads the number back; NaN when nothing
// numeric was printed. Messages the evaluation wrote stay in the buffer.
inline double value(const std::string &expr) {
    reset_print();
    sonovar_test::parse(("print(" + expr + ")").c_str());
    const std::vector<std::string> said = sonovar_test::messages();
    if (said.empty()) return NAN;
    const char *text = said.back().c_str();
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    return end == text ? NAN : v;
}

}  // namespace tamo_test
