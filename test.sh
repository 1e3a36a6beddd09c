#!/usr/bin/env bash
# Installs what is missing, builds Quinlet and runs the whole test suite against private
# services: Xvfb, PulseAudio with a null sink, a D-Bus session bus and a tray host.
# With QUINLET_SANITIZE=1 it builds into build-sanitize/ with AddressSanitizer and
# UndefinedBehaviorSanitizer, and any undefined behaviour fails the test that meets it.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh" --test
dir="$top/build"
if [ "${QUINLET_SANITIZE:-0}" = 1 ]; then
  dir="$top/build-sanitize"
  # Leaks are not checked: GLib and GStreamer type registrations and Qt's process-long caches
  # are reported at every exit, and a suppression for them would have to name libQt6Core, which
  # is in every stack that starts from the event loop, so it would hide our own leaks as well.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:exitcode=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  "$top/scripts/build.sh" "$dir" \
    "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
else
  "$top/scripts/build.sh" "$dir"
fi
source "$top/tests/system/services.sh"
start_services
trap stop_services EXIT
cd "$dir"
ctest --output-on-failure -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" "$@"
