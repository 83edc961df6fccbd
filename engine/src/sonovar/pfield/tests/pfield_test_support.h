// Helpers for the parameter-field tests: calling the field makers with
// inline arguments and holding the handles they return.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "PField.h"
#include "engine_fixture.h"
#include "table_test_support.h"

namespace pf_test {

using table_test::Args;
using table_test::V;

// A handle kept for the test's lifetime (null when the maker refused).
struct H {
    explicit H(Handle handle) : h(handle) { refHandle(h); }
    ~H() { unrefHandle(h); }
    H(const H &) = delete;
    H &operator=(const H &) = delete;
    explicit operator bool() const { return h != nullptr; }
    PField *f() const { return static_cast<PField *>(h->ptr); }
    double operator()(double p) const { return f()->doubleValue(p); }
    double at(int i) const { return f()->doubleValue(i); }
    Handle h;
};

template <class Fn>
Handle make(Fn fn, std::initializer_list<V> values) {
    Args a(values);
    return fn(a.data(), a.n);
}

// A table field of the given values, read with linear interpolation.
inline Handle table(std::vector<double> v, TablePField::TableFunction fn = TablePField::Interpolate1stOrder) {
    double *t = new double[v.size()];
    for (size_t i = 0; i < v.size(); ++i) t[i] = v[i];
    return createPFieldHandle(new TablePField(t, static_cast<int>(v.size()), fn));
}

inline Handle constant(double v) { return createPFieldHandle(new ConstPField(v)); }

}  // namespace pf_test
