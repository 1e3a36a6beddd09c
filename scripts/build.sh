#!/usr/bin/env bash
# Configures and builds Quinlet beside the sources.
# Usage: build.sh [folder [compiler flags]]; the folder defaults to build/, and the flags (for
# example sanitizers) go to the compiler and the linker alike.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
flags=${2:-}
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$dir" -j"$(nproc)"
