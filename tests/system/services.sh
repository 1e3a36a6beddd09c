# Private services for the tests; sourced by test.sh. Every service runs in one 0700
# folder and is stopped (and waited for) by stop_services, whatever the outcome.

SERVICE_PIDS=()

wait_for() {  # wait_for SECONDS COMMAND...
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "services: timed out waiting for: $*" >&2; return 1
}

# The tests see nothing of the machine's desktop: no menu entries, MIME defaults, autostart
# entries, portals or session services. An installed portal or a user's desktop would
# otherwise be started on the test bus or read by the program. The shared MIME database, the
# icon themes, the MIDI decoder's sound fonts and GLib's settings schemas (without them GIO
# aborts the first HTTP stream) are kept: they are data, not services. The bus activates only
# what a test puts in $QN_DBUS_SERVICES (a .service file names the helper to start).
private_desktop() {
  local share="$QN_SERVICES/xdg/share" kept
  mkdir -p "$share" "$QN_SERVICES/xdg/etc" "$QN_SERVICES/xdg/config" \
    "$QN_SERVICES/xdg/data" "$QN_SERVICES/xdg/cache"
  for kept in mime icons sounds glib-2.0; do
    [ -d "/usr/share/$kept" ] && ln -s "/usr/share/$kept" "$share/$kept"
  done
  export XDG_DATA_DIRS="$share" XDG_CONFIG_DIRS="$QN_SERVICES/xdg/etc"
  export XDG_DATA_HOME="$QN_SERVICES/xdg/data" XDG_CONFIG_HOME="$QN_SERVICES/xdg/config"
  export XDG_CACHE_HOME="$QN_SERVICES/xdg/cache"
  # A Wayland session's variables would take the program off the test display.
  unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION \
    XDG_MENU_PREFIX WAYLAND_DISPLAY

  export QN_DBUS_SERVICES="$QN_SERVICES/dbus-services"
  mkdir "$QN_DBUS_SERVICES"
  cat >"$QN_SERVICES/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$QN_SERVICES/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$QN_DBUS_SERVICES</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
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

  private_desktop

  dbus-daemon --config-file="$QN_SERVICES/session.conf" --fork --nopidfile \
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
