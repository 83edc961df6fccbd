#!/usr/bin/env python3
"""The phase vocoder's oscillator bank an octave up, with and without the
linear-prediction envelope, computed here in double precision from first
principles (a textbook FFT, Levinson-Durbin, exact cosines), independently
of the engine's code. It prints the figures pvoc_score_test checks the
engine against: the share of the output's energy that lies on harmonics of
the doubled fundamental, and the strongest lines away from them.

usage: bank_reference.py [input.wav [fundamental_hz]]

Without arguments it asks sox for the test's input: 1 s of a 220 Hz
sawtooth at 44.1 kHz, 16-bit, "vol 0.5". The note is
PVOC(0, 0, 1, amp, 0, 1024, 1024, 256, 256, 2, poles); its output is
measured over 32,768 samples from the 8,192nd of the note, Hann-windowed,
counting every DFT bin within 10 Hz of a multiple of twice the fundamental.
Needs only python3 and sox.
"""
import cmath
import math
import os
import struct
import subprocess
import sys
import tempfile

RATE = 44100
N, NW, DECIM, INTERP, PITCH = 1024, 1024, 256, 256, 2.0
BEGIN, LENGTH, BAND = 8192, 32768, 10.0


def fft(x):
    """X[k] = sum x[n] e^(-j 2 pi k n / len(x)), len(x) a power of two."""
    n = len(x)
    if n == 1:
        return [complex(x[0])]
    even, odd = fft(x[0::2]), fft(x[1::2])
    out = [0j] * n
    for k in range(n // 2):
        t = cmath.exp(-2j * math.pi * k / n) * odd[k]
        out[k], out[k + n // 2] = even[k] + t, even[k] - t
    return out


def prediction(x, order):
    """Autocorrelation method: the prediction-error filter
    A(z) = 1 + a1 z^-1 + ... and its residual energy."""
    r = [sum(x[i] * x[i + j] for i in range(len(x) - j)) for j in range(order + 1)]
    a, e = [1.0] + [0.0] * order, r[0]
    for i in range(1, order + 1):
        if e == 0:
            break
        k = -sum(a[j] * r[i - j] for j in range(i)) / e
        a = [a[0]] + [a[j] + k * a[i - j] for j in range(1, i)] + [k] + a[i + 1 :]
        e *= 1 - k * k
    return a, e


def envelope(a, e, omega):
    """The all-pole spectral envelope sqrt(e) / |A(e^jw)|."""
    den = abs(sum(c * cmath.exp(-1j * k * omega) for k, c in enumerate(a)))
    return math.sqrt(e) / den if den > 0 else 0.0


def bank(signal, poles):
    """The note's output from its first sample: each analysis hop measures
    every bin's amplitude and frequency (phase difference between hops, with
    phases referred to absolute time); the bin's oscillator plays PITCH times
    that frequency, with the bin's amplitude or, with poles, the envelope at
    the frequency it now plays, both glided linearly over the hop."""
    half = N // 2
    hamming = [0.54 - 0.46 * math.cos(2 * math.pi * i / (NW - 1)) for i in range(NW)]
    oscillators = int(half / PITCH) if PITCH > 1 else half
    first = int(PITCH) if poles > 0 else 0
    last_phase = [0.0] * (half + 1)
    osc_hz, osc_amp, osc_phase = [0.0] * (half + 1), [0.0] * (half + 1), [0.0] * (half + 1)
    frame = [0.0] * NW
    t_in, t_out, used, out = -NW, -NW * INTERP // DECIM, 0, []
    while used + DECIM <= len(signal):
        frame = frame[DECIM:] + signal[used : used + DECIM]
        used += DECIM
        t_in += DECIM
        t_out += INTERP
        if poles > 0:
            coefs, energy = prediction([f * w for f, w in zip(frame, hamming)], poles)
        folded = [0.0] * N
        for k in range(NW):
            folded[(t_in + k) % N] += frame[k] * hamming[k]
        spectrum = fft(folded)
        amp, hz = [0.0] * (half + 1), [0.0] * (half + 1)
        for k in range(half + 1):
            amp[k] = abs(spectrum[k])
            step = 0.0
            if amp[k] != 0:
                phase = cmath.phase(spectrum[k])
                step = (phase - last_phase[k] + math.pi) % (2 * math.pi) - math.pi
                last_phase[k] = phase
            hz[k] = k * RATE / N + step * RATE / (DECIM * 2 * math.pi)
        hop = [0.0] * INTERP
        for b in range(first, oscillators):
            f, a = hz[b] * PITCH, amp[b]
            if poles > 0:
                a = envelope(coefs, energy, 2 * math.pi * b * PITCH / N) if osc_hz[b] != 0 else 0.0
            f0, a0, ph = osc_hz[b], osc_amp[b], osc_phase[b]
            for m in range(INTERP):
                hop[m] += a0 * math.cos(ph)
                ph += 2 * math.pi * f0 / RATE
                f0 += (f - osc_hz[b]) / INTERP
                a0 += (a - osc_amp[b]) / INTERP
            osc_hz[b], osc_amp[b], osc_phase[b] = f, a, math.fmod(ph, 2 * math.pi)
        if t_out >= 0:
            out.extend(hop)
    return out


def measure(out, fundamental):
    seg = [out[BEGIN + i] * (0.5 - 0.5 * math.cos(2 * math.pi * i / LENGTH)) for i in range(LENGTH)]
    power = [abs(v) ** 2 for v in fft(seg)[: LENGTH // 2 + 1]]
    total, on, lines = sum(power[1:]), 0.0, []
    for k in range(1, LENGTH // 2 + 1):
        f = k * RATE / LENGTH
        h = round(f / fundamental)
        if h >= 1 and abs(f - h * fundamental) <= BAND:
            on += power[k]
        elif 1 < k < LENGTH // 2 and power[k] >= power[k - 1] and power[k] >= power[k + 1]:
            lines.append((power[k], f))
    top = max(power)
    lines = [(10 * math.log10(p / top), f) for p, f in sorted(lines, reverse=True)[:5] if p > top * 1e-4]
    return on / total, lines


def main():
    with tempfile.TemporaryDirectory() as tmp:
        if len(sys.argv) > 1:
            path, fundamental = sys.argv[1], 2 * float(sys.argv[2] if len(sys.argv) > 2 else 220)
        else:
            path, fundamental = os.path.join(tmp, "saw.wav"), 440.0
            subprocess.run(["sox", "-V1", "-r", "44100", "-n", "-b", "16", "-c", "1", path,
                            "synth", "1", "sawtooth", "220", "vol", "0.5"], check=True)
        raw = subprocess.run(["sox", "-V1", path, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-"],
                             check=True, stdout=subprocess.PIPE).stdout
    signal = [float(v) for v in struct.unpack("<%dh" % (len(raw) // 2), raw)]
    for poles in (0, 12):
        share, lines = measure(bank(signal, poles), fundamental)
        print("poles %2d: %.4f of the energy within %g Hz of multiples of %g Hz" % (poles, share, BAND, fundamental))
        for db, f in lines:
            print("    line at %7.1f Hz, %5.1f dB below the strongest" % (f, -db))


if __name__ == "__main__":
    main()
