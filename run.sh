#!/usr/bin/env bash
# Installs what is missing, builds Quinlet and starts it on the user's display.
# A first run without a playlist starts on a small demo playlist of generated media.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" --player
store="${XDG_CONFIG_HOME:-$HOME/.config}/quinlet/quinlet.reg"
if [ $# -eq 0 ] && [ ! -e "$store" ]; then
  demo="${XDG_DATA_HOME:-$HOME/.local/share}/quinlet/demo"
  [ -e "$demo/demo.qnl" ] || python3 "$top/scripts/make-demo.py" "$demo" >/dev/null
  set -- "$demo/demo.qnl"
fi
exec "$top/build/quinlet" "$@"
