// Helpers for the table and legacy-function tests: argument lists written
// inline, and direct access to a table handle's values.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Arg.h"
#include "Option.h"
#include "PField.h"
#include "engine_fixture.h"
#include "ftable.h"
#include "message.h"
#include "plot.h"
#include "stringids.h"

namespace table_test {

// The fixture of the table and legacy-function tests: one engine per test
// program, every message shown and the buffer emptied before each test,
// and plots that start no outside program.
class Fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sonovar_test::startEngine();
        set_plot_program(nullptr);
    }
    void SetUp() override {
        Option::print(5);
        reset_print();
    }
};

// The values of legacy table slot `s` (empty when the slot is).
inline std::vector<double> slot(int s) {
    const double *t = floc(s);
    return t ? std::vector<double>(t, t + fsize(s)) : std::vector<double>();
}

// A number, a string or a handle, for building argument lists inline.
struct V {
    V(double d) : kind(Arg::Number), number(d) {}
    V(int i) : kind(Arg::Number), number(i) {}
    V(const char *s) : kind(Arg::String), text(s) {}
    V(Handle h) : kind(Arg::HandleKind), handle(h) {}
    Arg::Type kind;
    double number = 0;
    const char *text = nullptr;
    Handle handle = nullptr;
};

struct Args {
    Args(std::initializer_list<V> values) : args(values.size() ? values.size() : 1) {
        n = 0;
        for (const V &v : values) {
            if (v.kind == Arg::Number)
                args[n] = v.number;
            else if (v.kind == Arg::String)
                args[n] = v.text;
            else
                args[n] = v.handle;
            ++n;
        }
    }
    const Arg *data() const { return args.data(); }
    std::vector<Arg> args;
    int n;
};

// A handle owned by the test: released when it goes out of scope.
struct Table {
    explicit Table(Handle handle) : h(handle) { refHandle(h); }
    ~Table() { unrefHandle(h); }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    PField *field() const { return static_cast<PField *>(h->ptr); }
    int size() const { return field()->values(); }
    double operator[](int i) const { return static_cast<double *>(*field())[i]; }
    Handle h;
};

// Legacy call arrays as the dispatcher builds them: strings become ids.
struct Legacy {
    Legacy(std::initializer_list<V> values) {
        for (const V &v : values) {
            const double d = v.kind == Arg::String ? string_to_id(v.text) : v.number;
            pp.push_back(d);
            p.push_back(static_cast<float>(d));
        }
        n = static_cast<int>(p.size());
        p.resize(1024, 0.0f);
        pp.resize(1024, 0.0);
    }
    std::vector<float> p;
    std::vector<double> pp;
    int n;
};

template <class F>
double call(F fn, std::initializer_list<V> values) {
    Legacy l(values);
    return fn(l.p.data(), l.n, l.pp.data());
}

// A 16-bit WAV file whose header claims `dataBytes` of samples at 44.1 kHz,
// all of them holes: a few kilobytes on disk, however long it claims to be.
inline std::string sparseWav(int channels, uint32_t dataBytes) {
    char name[] = "/tmp/sonovar-sparse-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return "";
    unsigned char h[44] = {};
    auto put32 = [&h](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    auto put16 = [&h](int at, uint32_t v) {
        h[at] = static_cast<unsigned char>(v);
        h[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    const uint32_t rate = 44100;
    std::memcpy(h, "RIFF", 4);
    put32(4, dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : dataBytes + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, static_cast<uint32_t>(channels));
    put32(24, rate);
    put32(28, rate * 2 * static_cast<uint32_t>(channels));
    put16(32, 2 * static_cast<uint32_t>(channels));
    put16(34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(40, dataBytes);
    const bool ok = write(fd, h, sizeof h) == static_cast<ssize_t>(sizeof h) &&
                    ftruncate(fd, static_cast<off_t>(sizeof h) + static_cast<off_t>(dataBytes)) == 0;
    close(fd);
    if (!ok) {
        unlink(name);
        return "";
    }
    return name;
}

}  // namespace table_test
