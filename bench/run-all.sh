#!/usr/bin/env bash
# Builds Quinlet and prints every benchmark's figures, with private test services running.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --test
"$top/scripts/build.sh"
source "$top/tests/system/services.sh"
start_services
trap stop_services EXIT
for program in "$top"/bench/*.cpp; do
  name=$(basename "$program" .cpp)
  # Helpers of compare.py, not benchmarks.
  case "$name" in bare_window|map_watch) continue ;; esac
  echo "== $name"
  "$top/build/$name"
done
echo "== startup_bench"
python3 "$top/bench/startup_bench.py" "$top/build/quinlet"
echo "== play_latency"
python3 "$top/bench/play_latency.py" "$top/build/quinlet"
echo "== compare (bare Qt 6 window, Audacious, Quinlet)"
python3 "$top/bench/compare.py"
