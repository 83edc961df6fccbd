#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the test suite)
# needs, when any is missing. Safe to run again: it does nothing then.
set -euo pipefail

build_pkgs=(cmake ninja-build g++ binutils pkg-config libgtest-dev libbenchmark-dev flex bison
            libglfw3-dev libglew-dev librtaudio-dev libfreetype-dev fonts-liberation)
# The programs the tests start, by package: python3 (scripts that import only
# the standard library), sox (sox, soxi) with libsox-fmt-all,
# sndfile-programs (sndfile-info, sndfile-convert), pulseaudio,
# pulseaudio-utils (pactl, parec), xvfb (Xvfb), xdotool, imagemagick (import,
# convert), clang-format (the format check), gnuplot-nox (gnuplot, whose
# text plots the plot tests read). cc, c++, gcc-ar, cmake, pkg-config and nm
# (binutils, whose ld and objcopy the build uses too) come with the build's
# packages; sh, bash, rm, cmp, find, grep, xargs, stat, sleep and true with
# every Debian system.
test_pkgs=(python3 sox libsox-fmt-all sndfile-programs pulseaudio pulseaudio-utils
           xvfb xdotool imagemagick clang-format gnuplot-nox)

pkgs=("${build_pkgs[@]}")
if [ "${1:-}" = "test" ]; then pkgs+=("${test_pkgs[@]}"); fi

# One query for all of them (a package dpkg has never heard of is left out
# of its answer).
installed=" $(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${pkgs[@]}" 2> /dev/null |
              awk '$1 == "ii" { printf "%s ", $2 }' || true)"
missing=()
for p in "${pkgs[@]}"; do
  case "$installed" in *" $p "*) ;; *) missing+=("$p") ;; esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
