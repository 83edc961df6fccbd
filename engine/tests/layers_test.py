#!/usr/bin/env python3
"""Fails when an engine source includes a header across an edge that the
layer map (engine/layers.txt) does not have.

Usage: layers_test.py [ENGINE_DIR]   (default: the engine folder above this)

An include "x.h" is looked up as the compiler would find it in this tree: in
the including file's folder first, then anywhere under the engine whose path
ends in /x.h. Headers found nowhere (system or generated ones) are no edge.
"""
import os
import re
import sys

SOURCE_SUFFIXES = ('.c', '.cc', '.cpp', '.h', '.hpp')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_map(path):
    """The parts in map order: {name: (folders, uses)}."""
    parts = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split('|')]
            if len(fields) != 3 or not fields[0] or not fields[1]:
                sys.exit(f'{path}:{number}: expected "part | folders | uses"')
            parts[fields[0]] = (fields[1].split(), fields[2].split())
    for name, (_, uses) in parts.items():
        for u in uses:
            if u not in parts:
                sys.exit(f'{path}: {name} uses {u}, which is no part')
    return parts


def part_of(rel, folders):
    """The part of the longest folder holding `rel`, None for tests and for
    files in no part's folder."""
    if '/tests/' in '/' + rel:
        return None
    best, best_len = None, -1
    for folder, name in folders:
        if (rel == folder or rel.startswith(folder + '/')) and len(folder) > best_len:
            best, best_len = name, len(folder)
    return best


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    engine = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..'))
    parts = read_map(os.path.join(engine, 'layers.txt'))
    folders = [(folder, name) for name, (fs, _) in parts.items() for folder in fs]

    files = []
    for root, dirs, names in os.walk(engine):
        dirs.sort()
        for n in sorted(names):
            if n.endswith(SOURCE_SUFFIXES):
                files.append(os.path.relpath(os.path.join(root, n), engine).replace(os.sep, '/'))
    headers = [f for f in files if f.endswith(('.h', '.hpp'))]

    problems = []
    checked = 0
    for rel in files:
        own = part_of(rel, folders)
        if own is None:
            continue
        allowed = {own, *parts[own][1]}
        with open(os.path.join(engine, rel), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(rel), name)).replace(os.sep, '/')
                if beside in files:
                    found = [beside]
                else:
                    found = [h for h in headers if h == name or h.endswith('/' + name)]
                targets = {part_of(h, folders) for h in found} - {None}
                checked += 1
                # Among same-named headers the compiler takes one the part can
                # see; it is a crossing only when none is.
                if targets and not targets & allowed:
                    problems.append(f'{rel}:{number}: {own} includes "{name}" of '
                                    f'{" or ".join(sorted(targets))}, not in its uses')

    for p in problems:
        print(p)
    print(f'{checked} includes in {len(files)} files checked against {len(parts)} layers')
    print(f'layers: {checked - len(problems)} passed, {len(problems)} failed')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
