#!/usr/bin/env python3
"""Prints the names of the functions a C header declares, one a line, sorted:
the symbols a library offering that header should export.

    api_symbols.py HEADER
"""
import re
import sys


def declared_functions(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"^\s*#[^\n]*(\\\n[^\n]*)*", " ", text, flags=re.M)
    text = re.sub(r'extern\s+"C"\s*\{|\}', " ", text)
    names = []
    for decl in text.split(";"):
        m = re.search(r"\b([A-Za-z_]\w*)\s*\([^()]*\)\s*$", decl.strip())
        if m:
            names.append(m.group(1))
    return sorted(set(names))


def main():
    with open(sys.argv[1]) as f:
        names = declared_functions(f.read())
    if not names:
        sys.exit("no function declared in " + sys.argv[1])
    print("\n".join(names))


if __name__ == "__main__":
    main()
