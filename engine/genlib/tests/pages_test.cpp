// Touching a buffer's pages where it is made: after touchPages, writing the
// whole buffer takes no page fault (counted by the kernel for this thread),
// and every page of the range is resident (as mincore reports it).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Odelay.h"
#include "pages.h"

namespace {

long minorFaults() {
    rusage u;
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// A fresh anonymous mapping of `pages` small pages, none of them faulted in.
struct Mapping {
    explicit Mapping(std::size_t pages) : bytes(pages * kPage) {
        void *m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        p = m == MAP_FAILED ? nullptr : static_cast<unsigned char *>(m);
        // Huge pages would fault 512 pages at once and hide the count.
        if (p) madvise(p, bytes, MADV_NOHUGEPAGE);
    }
    ~Mapping() {
        if (p) munmap(p, bytes);
    }
    // Pages of [from, from + n) that are resident.
    std::size_t resident(std::size_t from, std::size_t n) const {
        std::vector<unsigned char> in(n);
        if (mincore(p + from * kPage, n * kPage, in.data()) != 0) return 0;
        std::size_t count = 0;
        for (unsigned char c : in) count += c & 1;
        return count;
    }
    std::size_t bytes;
    unsigned char *p;
};

// Writes every byte of the mapping; the faults it took.
long faultsWriting(const Mapping &m) {
    const long before = minorFaults();
    std::memset(m.p, 1, m.bytes);
    return minorFaults() - before;
}

TEST(TouchPages, WritingATouchedBufferTakesNoFault) {
    constexpr std::size_t kPages = 2048;  // 8 MB of 4 KB pages
    Mapping untouched(kPages), touched(kPages);
    ASSERT_TRUE(untouched.p && touched.p);
    // The count sees faults: an untouched buffer takes one per page.
    EXPECT_GE(faultsWriting(untouched), static_cast<long>(kPages) / 2);

    touchPages(touched.p, touched.bytes);
    EXPECT_EQ(touched.resident(0, kPages), kPages);
    EXPECT_LE(faultsWriting(touched), 4);
}

TEST(TouchPages, KeepsTheContentsAndTouchesEveryPageTheRangeCrosses) {
    Mapping m(8);
    ASSERT_TRUE(m.p);
    // Three pages and a few bytes from inside page 1: pages 1 to 4, not 0
    // or 5 and up.
    touchPages(m.p + kPage + 100, 3 * kPage + 8);
    EXPECT_EQ(m.resident(0, 1), 0u);
    EXPECT_EQ(m.resident(1, 4), 4u);
    EXPECT_EQ(m.resident(5, 3), 0u);

    std::vector<unsigned char> data(3 * kPage);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    std::memcpy(m.p, data.data(), data.size());
    touchPages(m.p, data.size());
    EXPECT_EQ(std::memcmp(m.p, data.data(), data.size()), 0);
    touchPages(nullptr, 100);  // nothing to touch
    touchPages(m.p, 0);
}

// A delay line long enough for calloc to hand it fresh pages is written
// from its first sample to its last without a fault.
TEST(TouchPages, ALongDelayLineIsTouchedWhereItIsMade) {
    constexpr long kLength = 10 * 44100 + 2;  // ten seconds: 1.7 MB
    Odelay line(kLength);
    ASSERT_EQ(line.length(), kLength);
    line.setdelay(kLength - 1);
    const long before = minorFaults();
    for (long i = 0; i < kLength; ++i) line.next(1.0f);
    EXPECT_LE(minorFaults() - before, 4);
}

}  // namespace
