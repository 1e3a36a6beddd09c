#!/usr/bin/env bash
# Installs what is missing, builds Quinlet and starts it on the user's display.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
exec "$top/build/quinlet" "$@"
