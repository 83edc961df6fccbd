#!/usr/bin/env python3
"""Checks a host's WAV file, read back with soxi and sox: its format, the
onsets of its notes and their fundamentals.

    check_wav.py FILE --onsets 0,0.5,1.0 --freqs 261.6,329.6,392.0
                 [--length 2.0] [--block 512] [--freq-tolerance 0.01]

The host hears a note from the block in which its sound begins, so an onset
is the start of that block (blocks count from the file's first frame), and
it may lie one block either side of the note's time. A host that stops at
the end of a block runs past the piece's length by at most two blocks (the
one it started in and the one the end falls in).
"""
import argparse
import array
import cmath
import math
import subprocess
import sys

ANALYSIS_RATE = 4000  # enough for fundamentals below 1 kHz, and quick


def soxi(path, flag):
    return subprocess.run(["soxi", flag, path], check=True, capture_output=True, text=True).stdout.strip()


def samples(path, rate=None):
    """The first channel as 16-bit integers, resampled to `rate`, read by sox."""
    effects = ["remix", "1"] + (["rate", str(rate)] if rate else [])
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-"] + effects,
                         check=True, capture_output=True).stdout
    a = array.array("h")
    a.frombytes(raw)
    if sys.byteorder == "big":
        a.byteswap()
    return a


def onsets(x, rate, block):
    """Starts of the blocks where the signal rises above 1 % of its peak after
    50 ms below it, in seconds."""
    peak = max(abs(v) for v in x)
    threshold = peak / 100
    quiet = int(0.05 * rate)
    found, last_loud = [], -quiet
    for i, v in enumerate(x):
        if abs(v) > threshold:
            if i - last_loud >= quiet:
                found.append((i // block) * block / rate)
            last_loud = i
    return found


def magnitude(x, rate, f):
    step = cmath.exp(-2j * math.pi * f / rate)
    w, acc = 1 + 0j, 0j
    for v in x:
        acc += v * w
        w *= step
    return abs(acc)


def fundamental(x, rate, lo=100.0, hi=1000.0):
    """The frequency of the strongest spectral peak between lo and hi Hz."""
    n = len(x)
    x = [v * (0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))) for i, v in enumerate(x)]
    best = max((magnitude(x, rate, f), f) for f in [lo + k for k in range(int(hi - lo) + 1)])[1]
    a, b = best - 1.0, best + 1.0  # golden-section search on the peak
    g = (math.sqrt(5) - 1) / 2
    while b - a > 0.01:
        c, d = b - g * (b - a), a + g * (b - a)
        if magnitude(x, rate, c) > magnitude(x, rate, d):
            b = d
        else:
            a = c
    return (a + b) / 2


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("wav")
    ap.add_argument("--onsets", required=True)
    ap.add_argument("--freqs", required=True)
    ap.add_argument("--length", type=float)
    ap.add_argument("--block", type=int, default=512)
    ap.add_argument("--freq-tolerance", type=float, default=0.01)
    args = ap.parse_args()
    want_onsets = [float(v) for v in args.onsets.split(",")]
    want_freqs = [float(v) for v in args.freqs.split(",")]

    failures = []
    fmt = {"-t": "wav", "-r": "44100", "-c": "2", "-b": "16"}
    for flag, want in fmt.items():
        got = soxi(args.wav, flag)
        if got != want:
            failures.append(f"soxi {flag}: {got}, expected {want}")
    duration = float(soxi(args.wav, "-D"))
    print(f"{args.wav}: {duration:.3f} s")
    if args.length is None and duration < want_onsets[-1] + 0.5:
        failures.append(f"only {duration:.3f} s long")
    rate = int(soxi(args.wav, "-r"))
    frames = int(soxi(args.wav, "-s"))
    if args.length is not None and not 0 <= frames - args.length * rate <= 2 * args.block:
        failures.append(f"{duration:.4f} s long, expected {args.length} s to two blocks more")

    got_onsets = onsets(samples(args.wav), rate, args.block)
    print("onsets:", ", ".join(f"{t:.4f}" for t in got_onsets))
    if len(got_onsets) != len(want_onsets):
        failures.append(f"{len(got_onsets)} onsets, expected {len(want_onsets)}")
    for t, want in zip(got_onsets, want_onsets):
        if abs(t - want) * rate > args.block:
            failures.append(f"onset at {t:.4f} s, expected {want} s")

    x = samples(args.wav, ANALYSIS_RATE)
    for k, want in enumerate(want_freqs):
        if k >= len(got_onsets):
            break
        start = int((got_onsets[k] + 0.02) * ANALYSIS_RATE)
        f = fundamental(x[start:start + int(0.3 * ANALYSIS_RATE)], ANALYSIS_RATE)
        print(f"note {k + 1}: {f:.2f} Hz (expected {want})")
        if abs(f - want) > args.freq_tolerance * want:
            failures.append(f"note {k + 1} at {f:.2f} Hz, expected {want} Hz")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
