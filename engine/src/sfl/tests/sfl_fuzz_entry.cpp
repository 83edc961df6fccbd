#include "sfl_fuzz_entry.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "layout.h"
#include "sfheaders.h"
#include "sfl_test_util.h"

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "sfl_fuzz: invariant broken: %s\n", what);
        abort();
    }
}

bool writable(int kind) {
    return kind == SFH_NEXT || kind == SFH_AIFC || kind == SFH_AIFF || kind == SFH_RIFF || kind == SFH_NIST ||
           kind == SFH_IRCAM || kind == SFH_RAW;
}

void round_trip(const uint8_t *data, size_t size) {
    int kind = sfh_header_type();
    int srate = sfh_header_srate();
    int chans = sfh_header_chans();
    int format = sfh_header_format();
    long long samples = sfh_header_samples64();
    if (!writable(kind)) return;
    int fd = sfltest::fd_with_bytes(nullptr, 0);
    if (fd < 0) return;
    // A text comment made from the input (binary comment bytes can make a
    // NeXT header look like BICSF, whose marker sits inside the comment).
    char comment[40];
    size_t clen = size < sizeof comment ? size : sizeof comment;
    for (size_t i = 0; i < clen; i++) comment[i] = char(' ' + data[i] % 95);
    int w = sfh_header_write_with_fd(fd, kind, srate, chans, 0, samples, format, comment, int(clen));
    if (w == 0 && kind != SFH_RAW) {
        int loc = sfh_header_data_location();
        check(loc > 0 && lseek(fd, 0, SEEK_END) == loc, "data location is the header's length");
        int r = sfh_header_read_with_fd(fd);
        check(r == 0, "a written header reads back");
        check(sfh_header_type() == kind, "kind survives a round trip");
        check(sfh_header_chans() == chans, "channels survive a round trip");
        check(sfh_header_format() == format, "format survives a round trip");
        if (kind != SFH_IRCAM || (srate < (1 << 24) && srate > -(1 << 24)))
            check(sfh_header_srate() == srate, "rate survives a round trip");
        long long bytes = (long long) (samples % 4096) * sfh_data_format_to_bytes_per_sample(format);
        // The samples the patch announces are there, as after a real recording.
        if (ftruncate(fd, loc + bytes) == 0 && sfh_header_update_with_fd(fd, kind, bytes) == 0) {
            check(sfh_header_read_with_fd(fd) == 0, "a patched header reads back");
            check(sfh_header_chans() == chans, "channels survive a patch");
        }
    }
    close(fd);
}

// The chunk layout a legacy unit writes by, read from the same bytes, the
// chunks after its sound walked, and its sizes grown past the end of the
// file: the grown file still reads, with its sound running at least that
// far, and no read or walk moves the descriptor.
void layout(int fd) {
    lseek(fd, 5, SEEK_SET);
    SfhLayout l;
    if (sfh_read_layout(fd, &l) != 0) return;
    check(l.sound_start >= 12 && l.data_location >= l.sound_start + 8, "the sound's data follows its head");
    check(l.after_sound >= l.sound_end, "the chunks after the sound follow it");
    SfhReach reach;
    if (sfh_reach(fd, l, l.after_sound, l.length, &reach) == 0) {
        check(!reach.last.tag[0] || reach.last.start >= l.after_sound,
              "the walk past the sound starts there");
        check(!reach.needed.tag[0] || reach.needed.start < l.length, "a chunk reached begins before the end");
    }
    SfhLayout checked = l;
    check(sfh_check_layout(fd, &checked) == 0 && checked.data_location == l.data_location &&
              checked.sound_size == l.sound_size,
          "a check where the chunks lie finds the same sound");
    check(lseek(fd, 0, SEEK_CUR) == 5, "reading the layout keeps the descriptor's position");
    const int64_t end = std::max(l.length, l.data_location) + 64;
    if (sfh_grow_layout(fd, l, end, 4) == 0) {
        SfhLayout grown;
        check(sfh_read_layout(fd, &grown) == 0, "a grown file reads");
        check(grown.sound_end >= end || grown.data_location != l.data_location,
              "the sound runs as far as grown");
    }
}

}  // namespace

int sfl_fuzz_one(const uint8_t *data, size_t size) {
    static const bool init = [] {
        sfh_set_quiet(1);
        return sfh_header_initialize() == 0;
    }();
    if (!init) return 0;
    int fd = sfltest::fd_with_bytes(data, size);
    if (fd < 0) return 0;
    int r = sfh_header_read_with_fd(fd);
    // A unit opens only what the reader takes, and writes by the layout.
    const int kind = sfh_header_type();
    if (r == 0 && (kind == SFH_AIFF || kind == SFH_AIFC || kind == SFH_RIFF)) {
        const int copy = sfltest::fd_with_bytes(data, size);
        if (copy >= 0) {
            layout(copy);
            close(copy);
        }
    }
    // The names are defined for any value.
    check(sfh_header_type_name(sfh_header_type()) != nullptr, "kind name");
    check(sfh_data_format_name(sfh_header_format()) != nullptr, "format name");
    if (r == 0) {
        check(sfh_header_chans() > 0, "channels are positive");
        check(sfh_header_samples64() >= 0, "sample count is not negative");
        check(sfh_header_data_location() >= 0, "data location is not negative");
        check(sfh_header_samples() >= 0, "32-bit sample count is not negative");
        round_trip(data, size);
        // Patch the fuzzed header itself (the descriptor is writable).
        if (writable(kind)) sfh_header_update_with_fd(fd, kind, (long long) (size % 1000));
    }
    close(fd);
    return 0;
}
