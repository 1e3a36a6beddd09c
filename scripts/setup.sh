#!/usr/bin/env bash
# Installs the Debian packages Quinlet needs to build, run and test, when any is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config python3
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libpulse-dev libtag1-dev
  libmpg123-dev libflac-dev libvorbis-dev libopusfile-dev
  libx11-dev libxcb1-dev libxcb-keysyms1-dev libgtest-dev libgmock-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-tools gstreamer1.0-plugins-base-apps
  gstreamer1.0-pulseaudio
  pulseaudio pulseaudio-utils dbus fonts-dejavu-core
)
TEST_PACKAGES=(xvfb xdotool x11-utils xauth imagemagick trayer libglib2.0-bin lame playerctl
  desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl file
  libxml2-utils man-db groff-base dpkg-dev python3-pyatspi at-spi2-core)

wanted=("${PACKAGES[@]}")
[ "${1:-}" = "--test" ] && wanted+=("${TEST_PACKAGES[@]}")

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# A desktop's own updater may hold the package system when we come (at boot, for minutes):
# wait for it rather than fail.
LOCK_WAIT=${QUINLET_APT_LOCK_WAIT:-900}
APT=(env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$LOCK_WAIT")

# apt-get update does not wait for the package lists' lock (the timeout covers dpkg's only),
# so it is tried again while another holds that lock (told in English, to be recognised).
update() {
  local deadline=$((SECONDS + LOCK_WAIT)) log
  log=$(mktemp)
  until $SUDO env LC_ALL=C "${APT[@]}" update 2>&1 | tee "$log"; do
    if ! grep -q "Could not get lock" "$log" || [ "$SECONDS" -ge "$deadline" ]; then
      rm -f "$log"
      return 1
    fi
    echo "Waiting for another package manager to finish..."
    sleep 5
  done
  rm -f "$log"
}

update
$SUDO "${APT[@]}" install -y "${missing[@]}"
