// The sound-file support layer: creating sound files with a header,
// rewriting their header comments, the peak-statistics comment, scanning
// samples for peak, average, DC and RMS statistics, and the fixed legacy
// header record. Opening for reading, closing and the header lock are in
// sflopen.h, which this header includes.
//
// Thread contract: every function here holds the header lock (sfl_lock)
// while it uses the header state, so callers on different threads may use
// different files at once. The "current" functions read the header state
// left by the last header read; a caller that reads a header and then
// calls one of them holds the lock across both.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sflopen.h"

// Channels the peak statistics describe.
constexpr int MAXCHANS = 8;
// Channels the legacy header record describes.
constexpr int SF_MAXCHAN = 4;
// Bytes of comment space a new header reserves.
constexpr int kSflCommentSpace = 768;
// Longest peak-statistics text.
constexpr int kSflMaxStatsText = 255;

// The parsed header comment. Fixed-width fields keep the record's layout
// (584 bytes) the same on every host.
struct SFCOMMENT {
    int32_t offset;             // position of the statistics in the comment text; -1 none
    float peak[MAXCHANS];       // per channel, the peak absolute sample value
    int32_t peakloc[MAXCHANS];  // per channel, the frame of the peak
    int32_t timetag;            // seconds since the epoch when the statistics were stored
    char comment[512];          // the comment text without the statistics
};
static_assert(sizeof(SFCOMMENT) == 584, "SFCOMMENT layout");

// The legacy header record (572 bytes; callers address its blocks through
// getsfcode, so the offsets are fixed).
struct SFHEADER {
    int16_t kind;                 // header kind
    int16_t format;               // data format: 1, 4, 10 or 12
    int32_t dataLocation;         // byte offset of the first sample
    int32_t dataBytes;            // bytes of sample data
    float srate;                  // frames per second
    int32_t chans;                // 1 .. SF_MAXCHAN
    int32_t bytesPerSample;       // 2 (16-bit) or 4 (float)
    float peak[SF_MAXCHAN];       // per-channel peak amplitude
    int32_t peakloc[SF_MAXCHAN];  // per-channel frame of the peak
    int32_t timetag;              // when the peaks were stored; 0 none
    char comment[512];            // comment text without statistics, NUL-terminated
};
static_assert(sizeof(SFHEADER) == 572, "SFHEADER layout");
static_assert(offsetof(SFHEADER, peak) == 24 && offsetof(SFHEADER, timetag) == 56 &&
                  offsetof(SFHEADER, comment) == 60,
              "SFHEADER offsets");

// Creates (or empties) `name` read-write, as a file written with clobber
// (open_file_for_writing: never through a link, only a regular file), with a
// header of `kind` with no comment text and kSflCommentSpace bytes of comment
// space, and registers the descriptor. The descriptor, or -1 (nothing stays
// open).
int sfl_create(const char *name, int kind, int format, int rate, int chans);
// The same on a descriptor the caller opened (and still owns on failure):
// writes the header at offset 0 and registers fd; *dataLocation (when
// given) receives where the samples begin. 0 or -1.
int sfl_create_opened(int fd, const char *name, int kind, int format, int rate, int chans, int *dataLocation);

// Writes a header at offset 0; *dataLocation (when given) receives the data
// location. With update and a comment, the header is rewritten in place in
// the comment space the file's header already has, keeping its data size
// (a NeXT/Sun header up to the end of its text only, its data location
// kept) and the size of a FORM or RIFF container that holds chunks after
// the sound, as far as the file holds them; when the new header would not
// end exactly where the sound data begins (NeXT/Sun: would end past it), or
// the old one puts the sound data past the end of the file, nothing is
// written, the result is -1 and *refused (when given) is set. 0 or -1.
int sfl_write_header(int fd, int update, int kind, int format, int rate, int chans, const char *comment,
                     int *dataLocation, bool *refused = nullptr);

// Reads the header of fd again, then as sfl_get_current_header_comment.
int sfl_get_header_comment(int fd, SFCOMMENT *sfc);
// Fills *sfc from the comment of the header read last. 0 or -1; a comment
// whose statistics cannot be parsed gives 0 with offset -1 and a warning.
int sfl_get_current_header_comment(int fd, SFCOMMENT *sfc);

// Reads the header of fd again, then as sfl_put_current_header_comment.
int sfl_put_header_comment(int fd, const float peak[], const int64_t peakloc[], const char *comment);
// Rewrites the comment of the header read last with new statistics (peak
// and peakloc for the header's channels) and/or text; what is not given
// stays as it was. 0 or -1.
int sfl_put_current_header_comment(int fd, const float peak[], const int64_t peakloc[], const char *comment);

// True when the statistics were stored at most 2 seconds before fd's file
// was last modified.
int sfcomment_peakstats_current(const SFCOMMENT *sfc, int fd);

// Scans nframes frames from startframe of infd (sample data at indataloc,
// `informat` samples, nchans 1 .. MAXCHANS) and fills, per channel, the peak
// absolute value and its frame, and (when given) the average absolute
// amplitude, the DC average and the RMS, each in the 16-bit scale and
// averaged over the frames the file held. With outfd not negative, the
// scanned samples are copied to outfd at outdataloc. The position of infd
// is kept. 0 or -1.
int sfl_findpeak(int infd, int outfd, int64_t indataloc, int64_t outdataloc, int informat, int nchans,
                 int64_t startframe, int64_t nframes, float peak[], int64_t peakloc[], double ampavg[],
                 double dcavg[], double rmsavg[]);

// ---- The legacy header record ---------------------------------------------

// Fills *sfh from fd's header and leaves fd at its first sample. 0 or -1.
int sfl_rheader(int fd, SFHEADER *sfh);
// Writes fd's header from *sfh: a new header on an empty file, the comment
// and peaks rewritten in place on a file holding data. 0 or -1; *refused
// (when given) tells a header that could not be rewritten in place, with
// nothing written (see sfl_write_header), from a failure.
int sfl_wheader(int fd, SFHEADER *sfh, bool *refused = nullptr);
// The data location of the record.
int getheadersize(const SFHEADER *sfh);
// Sets the record's data bytes and the header's data size from the file's
// length. `name` is not used. 0 or -1.
int putlength(const char *name, int fd, SFHEADER *sfh);
// The same for data that ends at file offset `end`, wherever the file ends.
int putdataend(int fd, SFHEADER *sfh, int64_t end);
// A block's code header in the record: code 1 (max amplitudes) or 2
// (comment); null for any other code.
char *getsfcode(SFHEADER *sfh, int code);
// Copies `block` into the record by the code in the first short of
// `codeRecord`. 0 or -1.
int putsfcode(SFHEADER *sfh, const char *block, const char *codeRecord);
