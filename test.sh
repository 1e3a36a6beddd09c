#!/usr/bin/env bash
# Installs what is missing, builds Quinlet and runs the whole test suite against private
# services: Xvfb, PulseAudio with a null sink, a D-Bus session bus and a tray host.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh" --test
"$top/scripts/build.sh"
source "$top/tests/system/services.sh"
start_services
trap stop_services EXIT
cd "$top/build"
ctest --output-on-failure -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" "$@"
