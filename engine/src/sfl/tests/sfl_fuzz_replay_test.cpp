// Replays the fuzz target's seed corpus through its entry function, with
// deterministic truncations and byte changes of every seed, so that the
// plain test suite exercises what the fuzzer starts from. Files found by
// the fuzzer that once failed are kept in fuzz_regressions/ and replayed
// too.

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seeds.h"
#include "sfheaders.h"
#include "sfl_fuzz_entry.h"
#include "sfl_test_util.h"

namespace {

TEST(SflFuzzReplay, SeedCorpus) {
    std::vector<sfltest::Seed> seeds = sfltest::seed_files();
    ASSERT_GT(seeds.size(), 150u);
    for (const sfltest::Seed &s : seeds) {
        SCOPED_TRACE(s.name);
        sfl_fuzz_one(s.bytes.data(), s.bytes.size());
    }
}

TEST(SflFuzzReplay, TruncatedAndChangedSeeds) {
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (const sfltest::Seed &s : sfltest::seed_files()) {
        SCOPED_TRACE(s.name);
        const std::vector<uint8_t> &b = s.bytes;
        for (size_t cut :
             {size_t(0), size_t(1), size_t(3), size_t(4), size_t(11), size_t(12), size_t(23), size_t(24),
              size_t(31), size_t(32), size_t(64), b.size() / 2, b.size() > 0 ? b.size() - 1 : 0}) {
            if (cut <= b.size()) sfl_fuzz_one(b.data(), cut);
        }
        for (int k = 0; k < 24 && !b.empty(); k++) {
            std::vector<uint8_t> m = b;
            size_t pos = next() % m.size();
            switch (k % 4) {
            case 0:
                m[pos] ^= uint8_t(1u << (next() % 8));
                break;
            case 1:
                m[pos] = 0xFF;
                break;
            case 2:
                m[pos] = 0x00;
                break;
            case 3:
                for (size_t i = pos; i < m.size() && i < pos + 4; i++) m[i] = 0xFF;
                break;
            }
            sfl_fuzz_one(m.data(), m.size());
        }
    }
}

TEST(SflFuzzReplay, Regressions) {
    std::string dir = std::string(SONOVAR_SOURCE_DIR) + "/engine/src/sfl/tests/fuzz_regressions";
    DIR *d = opendir(dir.c_str());
    if (!d) GTEST_SKIP() << "no regression files";
    int n = 0;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::vector<uint8_t> bytes = sfltest::read_file(dir + "/" + e->d_name);
        SCOPED_TRACE(e->d_name);
        sfl_fuzz_one(bytes.data(), bytes.size());
        n++;
    }
    closedir(d);
    RecordProperty("files", n);
}

}  // namespace
