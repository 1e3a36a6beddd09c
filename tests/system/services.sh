# Private services for the tests; sourced by test.sh. Every service runs in one 0700
# folder and is stopped (and waited for) by stop_services, whatever the outcome.

SERVICE_PIDS=()

wait_for() {  # wait_for SECONDS COMMAND...
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "services: timed out waiting for: $*" >&2; return 1
}

start_services() {
  QN_SERVICES=$(mktemp -d /tmp/quinlet-services.XXXXXX)
  chmod 700 "$QN_SERVICES"
  export XDG_RUNTIME_DIR="$QN_SERVICES/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"

  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$QN_SERVICES/xvfb.log" 2>&1 &
  SERVICE_PIDS+=($!)
  export DISPLAY=":$n"
  wait_for 20 xdpyinfo

  dbus-daemon --session --fork --nopidfile --address="unix:path=$QN_SERVICES/bus" \
    --print-pid=3 3>"$QN_SERVICES/dbus.pid" >/dev/null
  QN_DBUS_PID=$(cat "$QN_SERVICES/dbus.pid")
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$QN_SERVICES/bus"

  cat >"$QN_SERVICES/test.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1
# Without rewinds the null sink keeps time smoothly, as a sound card does; with them a
# starting stream stalls for up to its 2-second block.
load-module module-null-sink sink_name=quinlet_null norewinds=1
set-default-sink quinlet_null
PA
  HOME="$QN_SERVICES" pulseaudio -n -F "$QN_SERVICES/test.pa" --daemonize=no \
    --exit-idle-time=-1 --log-target=file:"$QN_SERVICES/pulse.log" &
  SERVICE_PIDS+=($!)
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  wait_for 20 pactl info

  trayer --edge top --align right --widthtype request --height 32 --SetDockType false \
    --SetPartialStrut false --transparent false >"$QN_SERVICES/trayer.log" 2>&1 &
  SERVICE_PIDS+=($!)

  export GST_PLUGIN_FEATURE_RANK="kmssink:NONE"
  export QN_SERVICES
}

stop_services() {
  local status=$?
  set +e
  [ -n "${QN_DBUS_PID:-}" ] && kill "$QN_DBUS_PID" 2>/dev/null
  for pid in "${SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${SERVICE_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$QN_SERVICES"
  exit $status
}
