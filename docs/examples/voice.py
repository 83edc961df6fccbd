"""Writes the inputs of the documentation's examples into the current folder.

voice.wav: two seconds of a sung "ah" at 44.1 kHz, mono, 16-bit: a pulse
train at 220 Hz with a slow vibrato, through two formant resonances
(700 Hz and 1,220 Hz).

voice.lpc: the same vowel as a linear-prediction analysis file, 224 frames
(two seconds at 112 frames a second) of four poles, no header, so it opens
with dataset("voice.lpc", 4). Each frame is eight big-endian 32-bit
floats: amplitude, level, prediction error, pitch in Hz, then the four
all-pole coefficients, the one for the oldest output first: coefficients
c0..c3 turn input x into y[n] = x[n] + c0 y[n-4] + c1 y[n-3] + c2 y[n-2]
+ c3 y[n-1].
"""
import math
import struct
import wave

RATE = 44100
FORMANTS = ((700.0, 80.0), (1220.0, 90.0))  # centre and bandwidth, Hz


def resonance(freq, bw):
    """The denominator 1 + a1 z^-1 + a2 z^-2 of one two-pole resonance."""
    r = math.exp(-math.pi * bw / RATE)
    return [1.0, -2.0 * r * math.cos(2.0 * math.pi * freq / RATE), r * r]


def times(a, b):
    """The product of two polynomials in z^-1."""
    out = [0.0] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            out[i + j] += x * y
    return out


# 1 + a1 z^-1 + ... + a4 z^-4: y[n] = x[n] - a1 y[n-1] - ... - a4 y[n-4].
poly = times(resonance(*FORMANTS[0]), resonance(*FORMANTS[1]))
coefs = [-a for a in reversed(poly[1:])]  # oldest output first

# The sound: one pulse a period, through the same filter.
samples, past, phase = [], [0.0] * 4, 1.0
for n in range(2 * RATE):
    pitch = 220.0 * (1.0 + 0.01 * math.sin(2.0 * math.pi * 5.0 * n / RATE))
    phase += pitch / RATE
    x = 1.0 if phase >= 1.0 else 0.0
    phase -= math.floor(phase)
    y = x + sum(c * p for c, p in zip(coefs, past))
    past = past[1:] + [y]
    samples.append(y)
scale = 16000.0 / max(abs(s) for s in samples)
with wave.open("voice.wav", "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(struct.pack("<h", round(s * scale)) for s in samples))

with open("voice.lpc", "wb") as out:
    for frame in range(224):
        out.write(struct.pack(">8f", 1.0, 1.0, 0.0, 220.0, *coefs))
