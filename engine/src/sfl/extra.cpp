// Message functions of the header library.
//
// These are the library's own: they write to standard error and standard
// output, never into the engine's message buffer. Every caller passes file
// names and header text as arguments, never as the format.

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "sfheaders.h"

namespace {
constexpr size_t kErrorBufferSize = 1024;
char *sfh_error_buffer = nullptr;
int last_code = 0;
int quiet = 0;
}  // namespace

extern "C" {

void sfh_error(int code, const char *format, ...) {
    if (!sfh_error_buffer) {
        sfh_error_buffer = static_cast<char *>(calloc(kErrorBufferSize, 1));
    }
    last_code = code;
    va_list ap;
    va_start(ap, format);
    if (sfh_error_buffer) {
        // vsnprintf cuts a long message and always ends the buffer with a NUL.
        vsnprintf(sfh_error_buffer, kErrorBufferSize, format, ap);
        if (!quiet) {
            fputs(sfh_error_buffer, stderr);
            fputc('\n', stderr);
        }
    } else if (!quiet) {
        vfprintf(stderr, format, ap);
        fputc('\n', stderr);
    }
    va_end(ap);
}

void sfh_print(const char *format, ...) {
    if (quiet) return;
    va_list ap;
    va_start(ap, format);
    vfprintf(stdout, format, ap);
    va_end(ap);
    fflush(stdout);
}

const char *sfh_error_text(void) { return sfh_error_buffer ? sfh_error_buffer : ""; }

int sfh_last_error_code(void) { return last_code; }

void sfh_clear_error(void) {
    if (sfh_error_buffer) sfh_error_buffer[0] = '\0';
    last_code = 0;
}

void sfh_set_quiet(int q) { quiet = q; }

}  // extern "C"
