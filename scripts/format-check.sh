#!/usr/bin/env bash
# Checks that the tree's own C and C++ sources are formatted as .clang-format
# says, changing nothing; lists the files that are not and fails if any is.
#   scripts/format-check.sh [CLANG_FORMAT]
# Formatting a file: clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${1:-clang-format}
folders=(engine src framework tests bench)
patterns=()
for f in "${folders[@]}"; do
    for ext in c cc cpp h hpp; do patterns+=("$f/*.$ext"); done
done

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- "${patterns[@]}")
else
    mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
        -o -name '*.h' -o -name '*.hpp' \) | sort)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "format-check: no sources found" >&2
    exit 2
fi

# Four clang-format runs at once, each over a share of the files; every
# difference is reported as "FILE:LINE:COLUMN: error: ...".
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\0' "${files[@]}" |
    xargs -0 -n 40 -P 4 "$clang_format" --style=file --dry-run --Werror 2> "$log" || true
mapfile -t failed < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' "$log" | sort -u)
if [ ${#failed[@]} -eq 0 ] && grep -q . "$log"; then
    cat "$log" >&2  # clang-format failed other than on a difference
    exit 2
fi
for f in "${failed[@]}"; do echo "not formatted: $f"; done
echo "${#failed[@]} of ${#files[@]} files not formatted"
[ ${#failed[@]} -eq 0 ]
