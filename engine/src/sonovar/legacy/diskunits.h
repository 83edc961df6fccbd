// The legacy disk sound-file layer: twelve numbered units, each an open
// sound file read and written in fixed blocks through a block buffer, the
// score functions that open, clean, copy and query them, and the plain data
// files the legacy table generators read.
//
// Thread contract: the unit tables and the data files belong to the thread
// that executes score text; nothing here takes a lock of its own (the
// header library's calls lock the header state themselves).
//
// Every call that uses a unit's descriptor refuses a unit outside 0..11,
// one never opened and one whose descriptor closesf() closed, with -1: a
// closed unit's descriptor is -1, never a number the process may have
// reused.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/times.h>

#include <string>
#include <vector>

#include "layout.h"
#include "sflsupport.h"

// Units 0 .. kLegacyUnits - 1.
constexpr int kLegacyUnits = 12;
// Bytes per block of a unit whose frame size divides it (1, 2 or 4
// channels); other units use the largest whole number of frames below it.
constexpr int64_t nbytes = 32768;
// Data files 1 .. kLegacyDataFiles.
constexpr int kLegacyDataFiles = 50;

// A code header of a header-record block, as putsfcode reads it.
struct SFCODE {
    int16_t code;   // 1 max amplitudes, 2 comment
    int16_t bsize;  // bytes of the block with its code header
};

// The max-amplitude block of a header record, laid out as in SFHEADER.
struct SFMAXAMP {
    float value[SF_MAXCHAN];
    int32_t samploc[SF_MAXCHAN];
    int32_t timetag;
};
static_assert(sizeof(SFMAXAMP) == 36, "SFMAXAMP layout");

// Frame routines: `frame` holds one value per channel of the unit.
typedef int (*AddOutRoutine)(float *frame, int fno);
typedef int (*LayOutRoutine)(float *frame, int *chlist, int fno);
typedef int (*WipeOutRoutine)(float *frame, int fno);
typedef int (*GetInRoutine)(float *frame, int fno);

// One unit.
struct LegacyUnit {
    std::string sfname;        // path given at opening
    int status = 0;            // 0 read only, 2 read and write
    int isopen = 0;            // 1 once opened; closing leaves it set
    int sfd = -1;              // descriptor; -1 when closed or never opened
    bool istape = false;       // no positioning by setnote, length unknown
    SFHEADER sfdesc{};         // the header record
    struct stat sfst {};       // the file's status at opening
    int swap_bytes = 0;        // samples are stored in the other byte order
    int headersize = 0;        // data location
    int64_t originalsize = 0;  // file size at opening (tapes: 999,999,999); grows with writes
    int64_t soundend = 0;      // file offset past the sound the header counted at opening
    int64_t writtenend = 0;    // file offset past what its writes took into the sound; 0 none
    // Of an AIFF, AIFC or WAVE file: where its chunks lay when it was opened
    // (checked before each write into the file, each block read past the
    // sound its header counted and at its close), and where a walk over the
    // chunks past what its writes took in starts (0 none). Lost once they no
    // longer lie there: another program has rewritten the file, and the unit
    // writes nothing more to it, nor any size at its close.
    bool layoutknown = false;
    bool layoutlost = false;
    SfhLayout layout{};
    int64_t resume = 0;
    int64_t blockbytes = 0;             // bytes per block: nbytes cut to whole frames
    std::vector<unsigned char> sndbuf;  // the block buffer, blockbytes long, samples in host order
    int bufsize = 0;                    // samples per block
    int pointer = 0;                    // next sample in the buffer
    int64_t filepointer = 0;            // file offset of the block after the buffer
    bool peakoff = false;               // peak check off
    bool wipe_is_off = false;           // the next wipe-out flush first steps back a block
    std::vector<float> peak;            // running peak per channel
    std::vector<int32_t> peakloc;       // running peak frame per channel
    SFMAXAMP sfm{};                     // copy of the header's max-amplitude block
    struct tms clockin {};              // process times taken by setnote
    AddOutRoutine addoutpointer = nullptr;
    LayOutRoutine layoutpointer = nullptr;
    WipeOutRoutine wipeoutpointer = nullptr;
    GetInRoutine getinpointer = nullptr;
};

// Unit fno, or null outside 0 .. kLegacyUnits - 1.
LegacyUnit *legacy_unit(int fno);

// Score functions (legacy shape).
double m_open(float *p, int n, double *pp);
double m_input(float *p, int n, double *pp);
double m_output(float *p, int n, double *pp);
double peak_off(float *p, int n, double *pp);
double punch_on(float *p, int n, double *pp);
double m_clean(float *p, int n, double *pp);
double m_sfprint(float *p, int n, double *pp);
double m_sfcopy(float *p, int n, double *pp);
double m_resetamp(float *p, int n, double *pp);
double m_sampfunc(float *p, int n, double *pp);
double m_sampfunci(float *p, int n, double *pp);
double m_infile(float *p, int n, double *pp);
double m_system(float *p, int n, double *pp);
// Unit queries.
double m_sr(float *p, int n, double *pp);
double m_chans(float *p, int n, double *pp);
double m_class(float *p, int n, double *pp);
double m_dur(float *p, int n, double *pp);
double m_peak(float *p, int n, double *pp);
double m_left(float *p, int n, double *pp);
double m_right(float *p, int n, double *pp);
double m_info(float *p, int n, double *pp);

// Closes every open unit; the header of a writable one takes in the samples
// written past the end of its sound as the file counts it then, each size
// only growing, and is left as it was when there are none. Ends the process only when the score turned exit_on_error on. 0.
int closesf();
// The same, never ending the process.
int closesf_noexit();
// Run by the error reports before they end the process: while the host has
// not set the audio up, closes the units (closesf_noexit).
void closesf_before_exit();

// Sets the engine-wide swap flag from the header's data format. 0.
int check_byte_order(SFHEADER *sfh, const char *name, const char *path);
// Positions unit fno for a note: start and dur are seconds when above 0,
// otherwise frames (negated). The note's length in frames, or -1.
double setnote(float start, float dur, int fno);

// Block read, block write, one-block step back, running-peak update.
// The bytes moved (reads: a block whenever something was asked), or -1.
int64_t _readit(int fno);
int64_t _writeit(int fno);
int64_t _backup(int fno);
int _chkpeak(int fno);

// The sample routines; addoutpointer and kin of a unit hold the ones for
// its sample size. Add out and lay out return 0, wipe out 0, get in the
// block size or the result of the block read that follows a full block;
// each returns -1 for a unit it cannot use.
int _iaddout(float *frame, int fno);
int _faddout(float *frame, int fno);
int _ilayout(float *frame, int *chlist, int fno);
int _flayout(float *frame, int *chlist, int fno);
int _iwipeout(float *frame, int fno);
int _fwipeout(float *frame, int fno);
int _igetin(float *frame, int fno);
int _fgetin(float *frame, int fno);

// Writes a header record's rate, channels, class and peak statistics into
// the message buffer, whatever the print level.
void printsf(const SFHEADER *sfh);
// Prints the statistics of descriptor fd's header on standard output; the
// descriptor's position is kept. 0 or -1.
int sfstats(int fd);

// Data file `number` opened by infile, or null.
FILE *legacy_datafile(int number);
