// The sound-file header library.
//
// Reads the headers of NeXT/Sun, AIFF, AIFC, WAVE (RIFF and RIFX), IRCAM,
// NIST and some fifty further layouts, and writes NeXT/Sun, AIFF, AIFC,
// WAVE, NIST, IRCAM and raw headers, patching their sizes when a file is
// finished. The result of the last header read is kept in one process-wide
// record (the header state) that callers query right after the read.
//
// Every multi-byte field is assembled from its bytes in an explicit byte
// order, so the library does not depend on the host's byte order.
//
// Nothing here is locked or reentrant: callers serialise their header
// operations.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Header kinds. -1 means that no kind has been found yet.
enum {
    SFH_NEXT = 0,
    SFH_AIFC = 1,
    SFH_RIFF = 2,
    SFH_BICSF = 3,
    SFH_NIST = 4,
    SFH_INRS = 5,
    SFH_ESPS = 6,
    SFH_SVX = 7,
    SFH_VOC = 8,
    SFH_SNDT = 9,
    SFH_RAW = 10,
    SFH_SMP = 11,
    SFH_SD2 = 12,
    SFH_AVR = 13,
    SFH_IRCAM = 14,
    SFH_SD1 = 15,
    SFH_SPPACK = 16,
    SFH_MUS10 = 17,
    SFH_HCOM = 18,
    SFH_PSION = 19,
    SFH_MAUD = 20,
    SFH_IEEE = 21,
    SFH_DESKMATE = 22,
    SFH_DESKMATE_2500 = 23,
    SFH_MATLAB = 24,
    SFH_ADC = 25,
    SFH_SOUNDEDIT = 26,
    SFH_SOUNDEDIT_16 = 27,
    SFH_DVSM = 28,
    SFH_MIDI = 29,
    SFH_ESIGNAL = 30,
    SFH_SOUNDFONT = 31,
    SFH_GRAVIS = 32,
    SFH_COMDISCO = 33,
    SFH_GOLDWAVE = 34,
    SFH_SRFS = 35,
    SFH_MIDI_SAMPLE_DUMP = 36,
    SFH_DIAMONDWARE = 37,
    SFH_REALAUDIO = 38,
    SFH_ADF = 39,
    SFH_SBSTUDIOII = 40,
    SFH_DELUSION = 41,
    SFH_FARANDOLE = 42,
    SFH_SAMPLE_DUMP = 43,
    SFH_ULTRATRACKER = 44,
    SFH_YAMAHA_SY85 = 45,
    SFH_YAMAHA_TX16 = 46,
    SFH_DIGIPLAYER = 47,
    SFH_COVOX = 48,
    SFH_SPL = 49,
    SFH_AVI = 50,
    SFH_OMF = 51,
    SFH_QUICKTIME = 52,
    SFH_ASF = 53,
    SFH_YAMAHA_SY99 = 54,
    SFH_KURZWEIL_2000 = 55,
    SFH_AIFF = 56,
    SFH_PARIS = 57,
    SFH_CSL = 58,
    SFH_SNACK_SMP = 59,
    SFH_PVF = 60
};

// Data formats.
enum {
    SFH_UNSUPPORTED = -1,
    SFH_NO_SND = 0,
    SFH_16_LINEAR = 1,
    SFH_8_MULAW = 2,
    SFH_8_LINEAR = 3,
    SFH_32_FLOAT = 4,
    SFH_32_LINEAR = 5,
    SFH_8_ALAW = 6,
    SFH_8_UNSIGNED = 7,
    SFH_24_LINEAR = 8,
    SFH_64_DOUBLE = 9,
    SFH_L16_LINEAR = 10,
    SFH_L32_LINEAR = 11,
    SFH_L32_FLOAT = 12,
    SFH_L64_DOUBLE = 13,
    SFH_16_UNSIGNED = 14,
    SFH_L16_UNSIGNED = 15,
    SFH_L24_LINEAR = 16,
    SFH_32_NORMALIZED = 17,
    SFH_L32_NORMALIZED = 18,
    SFH_L12_LINEAR = 19
};

// Error codes passed to sfh_error. 23 and 24 are this
// library's own additions for refused sizes or channel counts and for
// failed writes.
enum {
    SFH_ERR_BUFFER = 9,   // scratch-buffer allocation failed
    SFH_ERR_FORMAT = 19,  // a header cannot carry the data format
    SFH_ERR_READ = 20,    // a header could not be read or is malformed
    SFH_ERR_KIND = 22,    // a kind cannot be written or patched
    SFH_ERR_SIZE = 23,    // a size or channel count the header cannot hold
    SFH_ERR_WRITE = 24    // a header write failed
};

// ---- Header state and names --------------------------------

// Creates the scratch buffer once per process; 0, or -1 after error 9.
// Readers, writers and the size patch call it themselves when needed.
int sfh_header_initialize(void);

// The sample count over all channels of the last header read, as a 32-bit
// int: counts above INT_MAX are given as INT_MAX (the 64-bit count is
// sfh_header_samples64).
int sfh_header_samples(void);
long long sfh_header_samples64(void);
int sfh_header_data_location(void);
int sfh_header_chans(void);
int sfh_header_srate(void);
int sfh_header_type(void);
int sfh_header_format(void);
int sfh_header_comment_start(void);
int sfh_header_comment_end(void);
// The file length found by the last read (64-bit).
long long sfh_header_true_file_length(void);
// The encoding code exactly as the last header stored it.
int sfh_header_original_format(void);

int sfh_data_format_to_bytes_per_sample(int format);
int sfh_header_data_format_to_bytes_per_sample(void);
const char *sfh_header_type_name(int kind);
const char *sfh_data_format_name(int format);

// Raw (headerless) defaults: 44100 Hz, 2 channels, format 1.
extern int header_raw_srate;
extern int header_raw_chans;
extern int header_raw_format;

// ---- Reader -----------------------------------------

// Reads the header of the file open on fd (from offset 0) into the header
// state. name (may be null) only prefixes messages. 0 when the state is
// valid, -1 otherwise.
int sfh_header_read_with_fd_and_name(int fd, const char *name);
int sfh_header_read_with_fd(int fd);

// ---- Writers and the size patch -----------------------------

// Writes a header of `kind` at the current position of fd. `size` is the
// data size in samples over all channels (0 when not yet known); `loc` a
// smallest data location (NeXT only); `comment` holds comment_len bytes.
// 0, or -1 after a message (refused kind, format, size or channel count;
// failed write).
int sfh_header_write_with_fd_and_name(int fd, int kind, int srate, int chans, int loc, long long size,
                                      int format, const char *comment, int comment_len, const char *name);
int sfh_header_write_with_fd(int fd, int kind, int srate, int chans, int loc, long long size, int format,
                             const char *comment, int comment_len);
// The NeXT/Sun writer; size_bytes is already in bytes.
int sfh_header_write_next_header(int fd, int srate, int chans, int loc, long long size_bytes, int format,
                                 const char *comment, int comment_len);
// Rewrites the size fields of the header of `kind` on fd for size_bytes
// bytes of sample data. 0 on success or when the kind has nothing to patch.
int sfh_header_update_with_fd(int fd, int kind, long long size_bytes);

// Where the size fields of a header sit, found once so that a file written
// block by block can have its sizes patched with a few writes per block.
typedef struct {
    int kind;                   // -1: the kind has no size fields
    int little_endian;          // the fields' byte order
    long long form_base;        // added to the data size in the FORM/RIFF size at offset 4
    long long frames_location;  // AIFF/AIFC frame count (0: none)
    long long size_location;    // the data-size field
    long long size_base;        // added to the data size there
    int frame_bytes;            // AIFF/AIFC: bytes per frame
} sfh_size_patch;
// Reads the header of `kind` on fd (NeXT/Sun, AIFF, AIFC, WAVE, or raw and
// IRCAM, which have nothing to patch) for its size fields. 0 or -1.
int sfh_header_size_patch_prepare(int fd, int kind, sfh_size_patch *p);
// Writes the size fields for size_bytes bytes of sample data, as
// sfh_header_update_with_fd does, without reading the header. 0 or -1.
int sfh_header_size_patch(int fd, const sfh_size_patch *p, long long size_bytes);

// ---- 80-bit IEEE extended rates (AIFF/AIFC "COMM") -----------------------

// Decodes the 10 bytes at p (big-endian); 0 for an all-zero value. May be
// infinite or NaN for exponent 0x7FFF.
double sfh_ieee_80_to_double(const unsigned char *p);
// Encodes val into the 10 bytes at p (big-endian); 0 and non-finite values
// give ten zero bytes.
void sfh_double_to_ieee_80(double val, unsigned char *p);

// ---- Byte order ---------------------------------------------

int sfh_char_to_bint(const unsigned char *p);
int sfh_char_to_lint(const unsigned char *p);
uint32_t sfh_char_to_ubint(const unsigned char *p);
uint32_t sfh_char_to_ulint(const unsigned char *p);
// The 4 bytes in memory order as one value; compare only with values
// taken the same way (four-character tags).
uint32_t sfh_char_to_uninterpreted_int(const unsigned char *p);
int sfh_char_to_bshort(const unsigned char *p);
int sfh_char_to_lshort(const unsigned char *p);
int sfh_char_to_ubshort(const unsigned char *p);
int sfh_char_to_ulshort(const unsigned char *p);
float sfh_char_to_bfloat(const unsigned char *p);
float sfh_char_to_lfloat(const unsigned char *p);
double sfh_char_to_bdouble(const unsigned char *p);
double sfh_char_to_ldouble(const unsigned char *p);
int sfh_bint_to_char(unsigned char *p, int val);
int sfh_lint_to_char(unsigned char *p, int val);
int sfh_bshort_to_char(unsigned char *p, int val);
int sfh_lshort_to_char(unsigned char *p, int val);
float sfh_bfloat_to_char(unsigned char *p, float val);

// ---- Descriptor table ---------------------------------------

// Registers fd; a negative (or absurdly large) fd is refused with -1.
int sfh_file_set_descriptors(int fd, const char *name, int data_format, int bytes_per_sample,
                             int data_location, int chans, int header_type);
// Forgets fd: 0, or -1 when it was not registered. fd stays open.
int sfh_file_close_descriptors(int fd);
// Forgets fd and closes it: the result of close, or -1 (nothing closed)
// when fd was not registered.
int sfh_file_close(int fd);
// Length of the descriptor table (0 before the first registration).
int sfh_file_descriptor_table_size(void);

// ---- Messages -----------------------------------------------

// Formats into the 1,024-byte message buffer and writes it and a newline
// to standard error. Outside text goes in as an argument, never as format.
void sfh_error(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Writes the formatted text to standard output as it is.
void sfh_print(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The last message formatted by sfh_error (empty before the first, and
// after a header read that gave none: each read starts empty).
const char *sfh_error_text(void);
// The code of the last sfh_error (0 before the first).
int sfh_last_error_code(void);
// Empties the message buffer and its code.
void sfh_clear_error(void);
// Silences (1) or restores (0) the output of sfh_error and sfh_print; the
// buffer still receives every error. For tests and the fuzz target.
void sfh_set_quiet(int quiet);

#ifdef __cplusplus
}
#endif
