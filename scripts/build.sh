#!/usr/bin/env bash
# Configures and builds Quinlet beside the sources.
# Usage: build.sh [--player] [folder [compiler flags]]; --player builds only what the program
# needs to run (itself, its modules and catalogues), without the tests and benchmarks; the
# folder defaults to build/, and the flags (for example sanitizers) go to the compiler and the
# linker alike. QUINLET_JOBS sets the number of compile jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=()
if [ "${1:-}" = "--player" ]; then
  target=(--target player)
  shift
fi
dir=${1:-$top/build}
flags=${2:-}

# One job per core, but no more than the free memory holds: a compile here peaks at about
# 0.8 GB (a sanitized test file) and a link of the tests with debug information at more, so a
# job gets 1.5 GiB; with less the compiler is killed on a busy machine.
jobs() {
  local cores kb
  cores=$(nproc)
  kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
  local n=$(( ${kb:-0} / (1536 * 1024) ))
  [ "$n" -gt "$cores" ] && n=$cores
  [ "$n" -lt 1 ] && n=1
  echo "$n"
}

cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$dir" -j"${QUINLET_JOBS:-$(jobs)}" "${target[@]}"
