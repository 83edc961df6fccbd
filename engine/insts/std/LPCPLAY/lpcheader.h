// Recognising the optional header of a linear-prediction analysis file.
#pragma once

#include <cstdint>

// The last header read, its four integers in host order.
struct LPCHeader {
    int32_t headersize;
    int32_t lpmagic;
    int32_t npoles;
    int32_t nvals;
    float framrate;
    float srate;
    float duration;
    char text[4];
};
extern LPCHeader analheader;

// The value at byte 4 that marks a header.
constexpr int32_t kLPCMagic = 999;

// `fd` positioned at 0. Checks for a header and leaves the file at the first
// frame. *npoles is the requested pole count (0: take it from the header).
// Returns the byte offset of the first frame, or -1 after a message.
int checkForHeader(int fd, int *npoles, float sr);
