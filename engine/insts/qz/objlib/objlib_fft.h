// Real-signal FFT for the spectral instruments: `FFTReal`, a power-of-two
// real transform, and `Offt`, an in-place buffer with a packed spectrum.
// Both work in single precision; the spectrum layout and sign convention
// are fixed because instruments edit the packed bins directly.
#pragma once

// Real-input FFT of a power-of-two length (2 or more).
//
// Spectrum layout for length N: [0] real of bin 0, [1 .. N/2] real parts of
// bins 1 .. N/2, [N/2 + k] imaginary part of bin k for k = 1 .. N/2 - 1.
// Bin k is the sum over n of x[n] (cos + i sin)(2 pi k n / N), so a sine at
// bin k has a positive imaginary part. The inverse is unnormalised: it
// returns N times the signal whose spectrum it is given.
class FFTReal {
public:
    // True for the lengths the transform supports: 2, 4, 8, ...
    static bool isValidLength(long length);

    // An unsupported length makes an invalid object (reported once here) on
    // which every transform is a no-op.
    explicit FFTReal(long length);
    ~FFTReal();
    FFTReal(const FFTReal &) = delete;
    FFTReal &operator=(const FFTReal &) = delete;

    bool valid() const { return _bitRev != nullptr; }
    long length() const { return _length; }

    // x (N samples) into f (N values in the layout above); f and x must be
    // distinct buffers.
    void do_fft(float *f, const float *x) const;
    // f (layout above) into x, scaled by N; f and x must be distinct buffers.
    void do_ifft(const float *f, float *x) const;

private:
    long _length;
    int _nbrBits;
    int *_bitRev;
    // For each pass l = 3 .. bits - 1, cos(pi i / 2^l) for i < 2^(l - 1),
    // pass l starting at element 2^(l - 1) - 4.
    float *_cosTable;
    float _sqrt2_2;
    // Ping-pong buffer for the passes (only for 8 points and more).
    float *_buffer;
};

// An FFT object owning a buffer of N floats that the caller fills and reads.
//
// After r2c() the buffer holds the packed spectrum scaled by 1/N:
// [0] bin 0, [1] bin N/2 (both real), then [2k], [2k + 1] the real and
// imaginary parts of bin k for k = 1 .. N/2 - 1. c2r() turns a packed
// spectrum back into N samples without scaling, so c2r() after r2c()
// restores the samples.
class Offt {
public:
    // length: a power of two, 2 or more (others make an invalid object whose
    // transforms do nothing; its buffer still holds `length` samples so that
    // a caller filling it stays in bounds); flags: unused.
    Offt(int length, unsigned int flags = 0);
    ~Offt();
    Offt(const Offt &) = delete;
    Offt &operator=(const Offt &) = delete;

    bool valid() const { return _fft != nullptr; }
    int size() const { return _len; }
    // The in/out buffer of size() floats (null only for a length below 1).
    float *getbuf() { return _buf; }

    void r2c();
    void c2r();

private:
    int _len;
    float *_buf;
    float *_scratch;
    FFTReal *_fft;
};
