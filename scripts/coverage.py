#!/usr/bin/env python3
"""Prints the line and function coverage of a folder of the tree from the
gcov counts of a build made with -DCOVERAGE=ON (after running its tests),
and the files of that folder with the fewest lines run.

    scripts/coverage.py BUILD_DIR [FOLDER] [--least N]

Only the folder's own sources count, not its tests (any tests/ folder). A
line, or a function, counts as run when any program ran it; a header's
lines are merged across every object that compiled it.
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def gcov_json(gcdas):
    """gcov's JSON for a batch of count files: one document per line."""
    out = subprocess.run(["gcov", "--json-format", "--stdout", *gcdas], capture_output=True,
                         text=True, cwd="/").stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("folder", nargs="?", default="engine")
    ap.add_argument("--least", type=int, default=10)
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    top = os.path.join(REPO, args.folder) + os.sep
    gcdas = sorted(os.path.join(d, f) for d, _, fs in os.walk(build) for f in fs if f.endswith(".gcda"))
    if not gcdas:
        sys.exit("coverage: no .gcda files under %s (build with -DCOVERAGE=ON and run the tests)" % build)

    lines = {}      # file -> {line: run}
    functions = {}  # (file, name, line) -> run
    batches = [gcdas[i:i + 40] for i in range(0, len(gcdas), 40)]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for docs in pool.map(gcov_json, batches):
            for doc in docs:
                cwd = doc.get("current_working_directory", "/")
                for f in doc.get("files", []):
                    path = os.path.normpath(os.path.join(cwd, f["file"]))
                    if not path.startswith(top) or "/tests/" in path[len(REPO):]:
                        continue
                    seen = lines.setdefault(path, {})
                    for ln in f.get("lines", []):
                        n = ln["line_number"]
                        seen[n] = seen.get(n, False) or ln["count"] > 0
                    for fn in f.get("functions", []):
                        key = (path, fn["name"], fn["start_line"])
                        functions[key] = functions.get(key, False) or fn["execution_count"] > 0

    lines = {path: s for path, s in lines.items() if s}  # headers with declarations only
    total = sum(len(s) for s in lines.values())
    run = sum(sum(s.values()) for s in lines.values())
    ftotal, frun = len(functions), sum(functions.values())
    pct = lambda a, b: 100.0 * a / b if b else 0.0
    print("%s coverage: lines %.1f%% (%d of %d), functions %.1f%% (%d of %d), %d files"
          % (args.folder, pct(run, total), run, total, pct(frun, ftotal), frun, ftotal, len(lines)))
    print("least covered files (lines run of lines):")
    ranked = sorted(lines.items(), key=lambda kv: (pct(sum(kv[1].values()), len(kv[1])), -len(kv[1])))
    for path, s in ranked[:args.least]:
        print("  %5.1f%%  %5d of %5d  %s" % (pct(sum(s.values()), len(s)), sum(s.values()), len(s),
                                           os.path.relpath(path, REPO)))


if __name__ == "__main__":
    main()
