#!/usr/bin/env python3
"""End to end, as a person would use the program: open it on a private X
server with a private PulseAudio null sink, look at the window, press GO!,
listen to the sink, press stop.

Usage: e2e_protein.py BINARY [ARTIFACT_DIR]
Exit 0 pass, 1 fail, 77 skipped (tools missing).
"""
import array
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
W, H = 500, 700
RATE = 44100

# The layout of a 500 x 700 window: (x, y, w, h).
TABS = [(20 + 95 * k, 651, 75, 21) for k in range(5)]
RANDOMIZE = (225, 7, 75, 21)
STRAIGHT = (307.5, 7, 75, 21)
GO = (33.75, 7, 60, 21)
STOP = (116.25, 7, 60, 21)
LEFTX, Y0, ROWSTEP, BOXW, BOXH = 50, 35, 30.1, 100, 24.08
RIGHTX, RIGHTTOP, RIGHTSTEP = 350, 105, 61.25

BACKGROUND = (196, 216, 226)
BOX = (255, 100, 100)
LINE = (0, 150, 0)
TAB = (200, 50, 50)
GOSTOP = (50, 100, 50)

AMINOS = ["ala", "arg", "asn", "asp", "cys", "gln", "glu", "gly", "his", "ile",
          "leu", "lys", "met", "phe", "pro", "ser", "thr", "trp", "tyr", "val"]
# The first residue of each group of four in the built-in sequence: it sets
# the time to the next note.
GROUP_FIRST = ["ala", "glu", "phe", "ile", "his", "glu", "glu", "phe", "ile",
               "ser", "thr", "ala", "ala", "glu"]
DURATIONS = [0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.6, 0.8]

failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)


def free_display():
    for n in range(90, 400):
        if not os.path.exists("/tmp/.X%d-lock" % n) and \
                not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise RuntimeError("no free X display number")


# How long a look at the window waits for what it checks to be drawn: the
# program draws its first frame only after its set-up, and a view after the
# click that chose it has been read, both late on a loaded machine.
LOOK_DEADLINE = 30


def wait_for(pred, timeout, what):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if pred():
            return
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for " + what)


def left_channel(raw):
    """The left channel of the recording so far (whole frames only)."""
    pcm = array.array("h")
    try:
        with open(raw, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return pcm
    pcm.frombytes(data[:len(data) // 4 * 4])
    return pcm[0::2]


class Sounding:
    """How many seconds of the recording follow its first sound."""

    def __init__(self, raw):
        self.raw, self.first = raw, None

    def seconds(self):
        left = left_channel(self.raw)
        if self.first is None:
            self.first = next((i for i, v in enumerate(left) if abs(v) > 2), None)
        return 0.0 if self.first is None else (len(left) - self.first) / RATE


class Screen:
    """A screenshot as rows of RGB bytes."""

    def __init__(self, env, png):
        subprocess.run(["import", "-window", "root", png], env=env, check=True)
        ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"],
                             check=True, capture_output=True).stdout
        parts = ppm.split(maxsplit=4)
        assert parts[0] == b"P6"
        self.w, self.h = int(parts[1]), int(parts[2])
        self.data = parts[4]

    def pixel(self, x, y):
        i = (int(y) * self.w + int(x)) * 3
        return tuple(self.data[i:i + 3])


def near(c, want, tol=3):
    return all(abs(a - b) <= tol for a, b in zip(c, want))


def inner(rect, dx=3, dy=3):
    """A point inside a rectangle, clear of its caption."""
    x, y, _, _ = rect
    return x + dx, y + dy


def centre(rect):
    x, y, w, h = rect
    return x + w / 2, y + h / 2


def green_along(screen, ox, oy, x1, y1, x2, y2):
    """How many of five points along a segment are the line colour."""
    hits = 0
    for t in (0.15, 0.3, 0.5, 0.7, 0.85):
        x, y = x1 + t * (x2 - x1), y1 + t * (y2 - y1)
        if any(near(screen.pixel(ox + x, oy + y + d), LINE, 20) for d in (-1, 0, 1)):
            hits += 1
    return hits


def read_duration_mapping(screen, ox, oy):
    """The duration index of each residue, read off the lines of the
    duration view."""
    half = 0.5 * BOXH
    mapping = {}
    for i, code in enumerate(AMINOS):
        ys = Y0 + i * ROWSTEP + half
        scores = [green_along(screen, ox, oy, LEFTX + BOXW, ys, RIGHTX,
                              RIGHTTOP + d * RIGHTSTEP + half) for d in range(8)]
        best = max(range(8), key=lambda d: scores[d])
        mapping[code] = best if scores[best] == 5 else None
    return mapping


def envelope(samples, frame):
    env = []
    for i in range(0, len(samples) - frame + 1, frame):
        env.append(math.sqrt(sum(s * s for s in samples[i:i + frame]) / frame))
    return env


def best_lag(env, lo, hi):
    n = len(env)
    mean = sum(env) / n
    e = [v - mean for v in env]
    best, best_r = None, -2.0
    for lag in range(lo, min(hi, n // 2) + 1):
        a, b = e[:n - lag], e[lag:]
        num = sum(x * y for x, y in zip(a, b))
        den = math.sqrt(sum(x * x for x in a) * sum(y * y for y in b)) or 1.0
        r = num / den
        if r > best_r:
            best, best_r = lag, r
    return best, best_r


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    artifacts = sys.argv[2] if len(sys.argv) > 2 else None
    tools = ["Xvfb", "pulseaudio", "pactl", "parec", "xdotool", "import", "convert"]
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + " ".join(missing))
        return SKIP
    if not os.path.exists(binary):
        print("no binary " + binary)
        return 1

    tmp = tempfile.mkdtemp(prefix="sonovar-e2e-")
    procs = []
    try:
        return run(binary, artifacts, tmp, procs)
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(tmp, ignore_errors=True)


def run(binary, artifacts, tmp, procs):
    display = free_display()
    env = dict(os.environ)
    env.update({
        "DISPLAY": ":%d" % display,
        "HOME": tmp,
        "XDG_RUNTIME_DIR": os.path.join(tmp, "xdg"),
        "PULSE_RUNTIME_PATH": os.path.join(tmp, "pulse"),
        "PULSE_SERVER": "unix:" + os.path.join(tmp, "pulse", "native"),
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    os.makedirs(env["PULSE_RUNTIME_PATH"], mode=0o700)
    log = open(os.path.join(tmp, "services.log"), "w")

    procs.append(subprocess.Popen(
        ["Xvfb", ":%d" % display, "-screen", "0", "640x760x24", "-nolisten", "tcp"],
        stdout=log, stderr=log))
    wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % display), 10, "Xvfb")

    procs.append(subprocess.Popen(
        ["pulseaudio", "--system=false", "-n", "--daemonize=no", "--exit-idle-time=-1",
         "--disallow-exit", "--disable-shm=yes", "--log-target=stderr",
         "-L", "module-null-sink sink_name=sonovar_null rate=44100 channels=2",
         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" +
         os.path.join(tmp, "pulse", "native")],
        env=env, stdout=log, stderr=log))
    wait_for(lambda: subprocess.run(["pactl", "info"], env=env, capture_output=True)
             .returncode == 0, 10, "PulseAudio")
    subprocess.run(["pactl", "set-default-sink", "sonovar_null"], env=env, check=True)

    app_out = open(os.path.join(tmp, "app.log"), "w")
    # The PulseAudio client library and Mesa keep allocations past exit; a
    # sanitized build would report them as leaks and fail the exit status.
    app_env = dict(env)
    app_env["ASAN_OPTIONS"] = ":".join(
        filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    app = subprocess.Popen([binary], env=app_env, stdout=app_out, stderr=subprocess.STDOUT)
    procs.append(app)
    wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                          "sonovar-protein"], env=env, capture_output=True, text=True,
                         timeout=60).stdout.split()[0]
    geom = dict(line.split("=") for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", wid], env=env, capture_output=True,
        text=True, check=True).stdout.split())
    ox, oy = int(geom["X"]), int(geom["Y"])
    check((int(geom["WIDTH"]), int(geom["HEIGHT"])) == (W, H),
          "window is 500 x 700 (%s x %s)" % (geom["WIDTH"], geom["HEIGHT"]))

    # Each click is followed by a look (or, for GO!, by listening) that waits
    # for its effect: the program reads the pointer's position when it handles
    # the press, so the pointer stays put until then.
    def click(pt):
        x, y = pt
        subprocess.run(["xdotool", "mousemove", str(int(ox + x)), str(int(oy + y)),
                        "click", "1"], env=env, check=True)

    if artifacts:
        os.makedirs(artifacts, exist_ok=True)

    def look(name, checks):
        """Screenshots of the window until one passes every check that
        checks(px, screen) returns as (passed, what), or until the deadline;
        the checks of the last screenshot are reported. Returns that
        screenshot."""
        path = os.path.join(artifacts or tmp, name + ".png")
        start = time.monotonic()
        shots = 0
        while True:
            s = Screen(env, path)
            shots += 1
            results = checks(lambda x, y: s.pixel(ox + x, oy + y), s)
            done = all(ok for ok, _ in results)
            if done or time.monotonic() - start >= LOOK_DEADLINE:
                break
            time.sleep(0.1)
        print("%s: %s after %.1f s (%d screenshots)"
              % (name, "drawn" if done else "still not as checked", time.monotonic() - start, shots))
        for ok, what in results:
            check(ok, what)
        return s

    # Duration view, as the program opens.
    def duration_view(px, s):
        r = []
        for k, rect in enumerate(TABS):
            r.append((near(px(*inner(rect)), TAB), "tab %d in the tab colour %s" % (k, px(*inner(rect)))))
        r.append((near(px(*inner(RANDOMIZE)), TAB), "randomize button"))
        r.append((near(px(*inner(GO)), GOSTOP), "GO! button"))
        r.append((near(px(*inner(STOP)), GOSTOP), "stop button"))
        r.append((near(px(*inner(STRAIGHT)), BACKGROUND), "no straight button outside the pitch view"))
        r.append((near(px(100, 660), BACKGROUND), "background between the tabs"))
        r.append((near(px(10, 350), BACKGROUND), "background at the left edge"))
        for i in (0, 10, 19):
            pt = (LEFTX + 3, Y0 + i * ROWSTEP + 3)
            r.append((near(px(*pt), BOX), "residue box %d" % i))
        for m in (0, 7):
            pt = (RIGHTX + BOXW - 4, RIGHTTOP + m * RIGHTSTEP + 3)
            r.append((near(px(*pt), BOX), "duration box %d" % m))
        r.append((near(px(RIGHTX + BOXW - 4, RIGHTTOP + 8 * RIGHTSTEP + 3), BACKGROUND),
                  "no ninth duration box"))
        durmap = read_duration_mapping(s, ox, oy)
        r.append((all(durmap[c] is not None for c in set(GROUP_FIRST)),
                  "duration mapping read off the lines: %s" % durmap))
        return r

    s = look("view0-duration", duration_view)
    durmap = read_duration_mapping(s, ox, oy)

    # Pitch view: straight button, 20 boxes, and the identity mapping of
    # setup drawn as level lines.
    def pitch_view(px, s):
        level = all(green_along(s, ox, oy, LEFTX + BOXW, Y0 + i * ROWSTEP + BOXH / 2, RIGHTX,
                                Y0 + i * ROWSTEP + BOXH / 2) == 5 for i in range(20))
        return [(near(px(*inner(STRAIGHT)), TAB), "straight button in the pitch view"),
                (near(px(RIGHTX + BOXW - 4, Y0 + 19 * ROWSTEP + 3), BOX), "twentieth pitch box"),
                (level, "pitch lines run straight across")]

    click(centre(TABS[1]))
    look("view1-pitch", pitch_view)

    # Protein view: text only, no table boxes.
    def protein_view(px, s):
        text = sum(1 for x in range(50, 230) for y in range(58, 300)
                   if near(px(x, y), BOX, 40))
        return [(near(px(LEFTX + 3, Y0 + 3), BACKGROUND), "no residue boxes in the protein view"),
                (text > 300, "sequence text in the box colour (%d pixels)" % text),
                (near(px(*inner(STRAIGHT)), BACKGROUND), "no straight button in the protein view")]

    click(centre(TABS[4]))
    look("view4-protein", protein_view)

    # Back to the duration view before the pointer moves on to GO!.
    def duration_again(px, s):
        return [(near(px(LEFTX + 3, Y0 + 3), BOX) and
                 near(px(RIGHTX + BOXW - 4, RIGHTTOP + 7 * RIGHTSTEP + 3), BOX) and
                 near(px(RIGHTX + BOXW - 4, RIGHTTOP + 8 * RIGHTSTEP + 3), BACKGROUND),
                 "the duration view again after its tab")]

    click(centre(TABS[0]))
    look("view0-again", duration_again)

    # Listen: GO!, a few loops, stop, then silence. The loop period is
    # checked against the score length read off the duration view; without
    # that reading there is nothing to check it against.
    period = None
    if all(durmap[c] is not None for c in GROUP_FIRST):
        period = sum(DURATIONS[durmap[c]] for c in GROUP_FIRST)
        print("score length from the duration view: %.3f s" % period)
    else:
        print("no score length: the duration view could not be read")
    raw = os.path.join(tmp, "rec.raw")
    rec = subprocess.Popen(["parec", "-d", "sonovar_null.monitor", "--format=s16le",
                            "--rate=%d" % RATE, "--channels=2", "--latency-msec=20", raw],
                           env=env, stdout=log, stderr=log)
    procs.append(rec)
    wait_for(lambda: len(left_channel(raw)) >= RATE // 2, 30, "half a second of recording before GO!")
    click(centre(GO))
    # Three and a half loops of sound (at least 2.5 s), then 2 s more
    # recorded after stop; the deadlines leave room for a loaded machine.
    sounding = Sounding(raw)
    loops = 3.5 * period if period is not None else 0.0
    wait_for(lambda: sounding.seconds() >= max(loops, 2.5), loops + 30,
             "three and a half loops of sound")
    click(centre(STOP))
    at_stop = len(left_channel(raw))
    wait_for(lambda: len(left_channel(raw)) >= at_stop + 2 * RATE, 30, "2 s of recording after stop")
    rec.send_signal(signal.SIGINT)
    rec.wait(30)

    if artifacts:
        shutil.copy(raw, os.path.join(artifacts, "recording.raw"))
    pcm = array.array("h")
    with open(raw, "rb") as f:
        pcm.frombytes(f.read())
    left, right = pcm[0::2], pcm[1::2]
    n = len(left)
    print("recorded %.2f s" % (n / RATE))
    check(n > RATE * 3, "a recording of more than 3 s")
    peak = max((abs(v) for v in left), default=0)
    check(peak > 500, "the music is not silent (peak %d)" % peak)
    diff = max((abs(a - b) for a, b in zip(left, right)), default=0)
    check(diff <= 1, "left equals right (largest difference %d)" % diff)

    # Silence from shortly after stop to the end: the last 1.5 s.
    tail = left[n - int(1.5 * RATE):]
    tail_peak = max((abs(v) for v in tail), default=0)
    check(tail_peak <= 2, "silence after stop (peak %d in the last 1.5 s)" % tail_peak)

    if period is None:
        check(False, "the music repeats: not measured, no score length was read off the duration view")
        check(False, "loop period: not measured, no score length was read off the duration view")
    else:
        check_loop(left, n, period)

    subprocess.run(["xdotool", "key", "--window", wid, "Escape"], env=env)
    try:
        app.wait(30)
        check(app.returncode == 0, "Escape ends the program cleanly (exit %d)" % app.returncode)
    except subprocess.TimeoutExpired:
        check(False, "Escape ends the program")
    app_out.close()
    with open(os.path.join(tmp, "app.log")) as f:
        applog = f.read()
    if artifacts:
        with open(os.path.join(artifacts, "app.log"), "w") as f:
            f.write(applog)
    check("no audio output device" not in applog, "the program found the audio output")
    if failures:
        print("--- program log ---\n" + applog[-3000:])
        return 1
    return 0


def check_loop(left, n, period):
    """The loop period: the envelope repeats every score length, give or take
    the block in which the end signal is read (512 frames) and the block of
    scheduling ahead."""
    frame = 441  # 10 ms
    playing = left[:max(0, n - int(1.5 * RATE))]
    # Only the sounding stretch, first sound to last: the silence before GO!
    # and after stop does not repeat, and with the shortest loops it would
    # outweigh the loops themselves. A silent recording, already failed
    # above, is measured whole.
    first = next((i for i, v in enumerate(playing) if abs(v) > 2), 0)
    last = next((i for i in range(len(playing) - 1, -1, -1) if abs(playing[i]) > 2), 0)
    env_ = envelope(playing[first:last + 1] if last - first >= frame else playing, frame)
    lo, hi = int(0.7 * period * 100), int(1.3 * period * 100) + 1
    lag, r = best_lag(env_, lo, hi)
    measured = lag * frame / RATE if lag else 0.0
    print("loop period measured %.3f s (correlation %.2f), score length %.3f s"
          % (measured, r, period))
    # Over the sounding stretch the correlation measures 0.82 to 1.00 at loop
    # lengths from 0.7 to 6 s, and down to about 0.65 when a loaded machine
    # makes the stream underrun; 0.5 leaves a margin below that.
    check(r > 0.5, "the music repeats (correlation %.2f)" % r)
    check(period - 0.015 <= measured <= period + 0.05,
          "loop period %.3f s matches the score length %.3f s" % (measured, period))


if __name__ == "__main__":
    sys.exit(main())
