// Analysis files for the linear-prediction tests, written the way outside
// analysis programs write them: big-endian floats, optionally behind a
// 32-byte header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace lpctest {

inline void putBig32(std::vector<unsigned char> &out, uint32_t u) {
    out.push_back(static_cast<unsigned char>(u >> 24));
    out.push_back(static_cast<unsigned char>(u >> 16));
    out.push_back(static_cast<unsigned char>(u >> 8));
    out.push_back(static_cast<unsigned char>(u));
}
inline void putFloat(std::vector<unsigned char> &out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    putBig32(out, u);
}

// The 32-byte header: size, 999, pole count, 0, 0, sampling rate, 0, 0.
inline std::vector<unsigned char> header(int32_t size, int32_t npoles, float srate) {
    std::vector<unsigned char> h;
    putBig32(h, static_cast<uint32_t>(size));
    putBig32(h, 999);
    putBig32(h, static_cast<uint32_t>(npoles));
    putBig32(h, 0);
    putFloat(h, 0.0f);
    putFloat(h, srate);
    putFloat(h, 0.0f);
    putBig32(h, 0);
    return h;
}

// A frame: amplitude, level, error, pitch, then the coefficients.
struct Frame {
    float amp, level, error, pitch;
    std::vector<float> coefs;
};

inline std::vector<unsigned char> frames(const std::vector<Frame> &list) {
    std::vector<unsigned char> out;
    for (const Frame &f : list) {
        putFloat(out, f.amp);
        putFloat(out, f.level);
        putFloat(out, f.error);
        putFloat(out, f.pitch);
        for (float c : f.coefs) putFloat(out, c);
    }
    return out;
}

// A private folder removed with its files at the end of the test.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/lpc_test_XXXXXX";
        const char *d = mkdtemp(tmpl);
        _path = d ? d : "";
    }
    ~TempDir() {
        for (const std::string &f : _files) unlink(f.c_str());
        if (!_path.empty()) rmdir(_path.c_str());
    }
    // Writes `bytes` to `name` in the folder; its path.
    std::string write(const std::string &name, const std::vector<unsigned char> &bytes) {
        const std::string p = path(name);
        FILE *f = std::fopen(p.c_str(), "wb");
        if (f) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }
    // A path in the folder, removed at the end.
    std::string path(const std::string &name) {
        const std::string p = _path + "/" + name;
        for (const std::string &f : _files)
            if (f == p) return p;
        _files.push_back(p);
        return p;
    }

private:
    std::string _path;
    std::vector<std::string> _files;
};

}  // namespace lpctest
