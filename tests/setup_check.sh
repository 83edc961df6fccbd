#!/usr/bin/env bash
# run.sh and test.sh share build/: run, test, run, test must configure it
# once, each command taking it as the other left it. Copies of the two
# commands and their scripts run in a scratch tree, where the package step is
# skipped and cmake, ninja and ctest are stand-ins that record their calls (the
# stand-in cmake leaves a configured folder behind, as CMake does), so the
# check costs no build. Also: test.sh's sanitizer, thread and coverage builds
# configure their own folders with build/'s options and then their own.
#   tests/setup_check.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
bin=$work/bin
mkdir -p "$tree" "$bin"
cp "$src/run.sh" "$src/test.sh" "$tree/"
cp -R "$src/scripts" "$tree/scripts"
printf '#!/usr/bin/env bash\n' > "$tree/scripts/deps.sh"
printf '' > "$tree/scripts/coverage.py"

calls=$work/cmake-calls
cat > "$bin/cmake" << 'EOF'
#!/usr/bin/env bash
# One line per call: the build folder, then the options, each on a line of
# its own after a tab.
dir=
options=()
while [ $# -gt 0 ]; do
  case $1 in
    -S) shift ;;
    -B) dir=$2; shift ;;
    -G) shift ;;
    *) options+=("$1") ;;
  esac
  shift
done
{ printf '%s' "$dir"; printf '\t%s' "${options[@]}"; printf '\n'; } >> "$CMAKE_CALLS"
mkdir -p "$dir/bin"
: > "$dir/build.ninja"
# Older than the record configure.sh writes next, whatever the clock's grain.
touch -d '-1 minute' "$dir/CMakeCache.txt"
printf '#!/bin/sh\n' > "$dir/bin/sonovar-protein"
chmod +x "$dir/bin/sonovar-protein"
EOF
printf '#!/bin/sh\n' > "$bin/ninja"
printf '#!/bin/sh\n' > "$bin/ctest"
chmod +x "$bin/cmake" "$bin/ninja" "$bin/ctest"

fail=0
play() {  # play COMMAND [VAR=VALUE...]: runs ./COMMAND.sh in the scratch tree
  local command=$1
  shift
  if ! (cd "$tree" && env -u SANITIZE -u TSAN -u COVERAGE -u LONG "$@" PATH="$bin:$PATH" \
        CMAKE_CALLS="$calls" bash "./$command.sh" < /dev/null > "$work/out" 2>&1); then
    echo "$command.sh $* failed:"
    cat "$work/out"
    fail=1
  fi
}

: > "$calls"
for command in run test run test; do play "$command"; done
if [ "$(wc -l < "$calls")" -ne 1 ]; then
  echo "run, test, run, test configured build/ more than once:"
  cat "$calls"
  fail=1
fi
build=$(head -n 1 "$calls")
case $build in
  build$'\t'*) ;;
  *) echo "the first configure was not of build/: $build"; fail=1 ;;
esac

# Each variant of test.sh: its folder, configured with build/'s options
# followed by its own.
for variant in SANITIZE TSAN COVERAGE; do
  : > "$calls"
  play test "$variant=1"
  line=$(head -n 1 "$calls")
  folder=${line%%$'\t'*}
  if [ "$folder" = build ] || [ "${line#"$folder${build#build}"$'\t'}" = "$line" ]; then
    echo "$variant=1 ./test.sh did not configure a folder of its own with build/'s options first:"
    echo "  build/:   $build"
    echo "  $variant: $line"
    fail=1
  fi
done

if [ "$fail" -eq 0 ]; then echo "run, test, run, test configured build/ once; the variants add to its options"; fi
exit "$fail"
