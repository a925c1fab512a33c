#!/usr/bin/env bash
# Installs every Debian package the system, its tests and its peers need.
# Idempotent: asks dpkg first and only calls apt-get for what is missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev
  # media
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libfaad-dev
  # discovery, rtsp server, sip
  gsoap libgsoap-dev
  libgstrtspserver-1.0-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools
  libre-dev libortp-dev libbctoolbox-dev
  # client sound: ALSA, the echo canceller, and a private PulseAudio as the tests' sound card
  libasound2-dev libspeexdsp-dev pulseaudio pulseaudio-utils libasound2-plugins
  # database, network, images
  libmariadb-dev libssl-dev libcurl4-openssl-dev libxml2-dev libfreeimage-dev
  libboost-regex-dev libpng-dev zlib1g-dev libspandsp-dev
  # desktop
  qt6-base-dev qt6-multimedia-dev libqt6opengl6-dev qt6-qpa-plugins fonts-dejavu-core
  # peers and tools used by tests and set-up
  mariadb-server mariadb-client ffmpeg sip-tester baresip-core
  python3-gi gir1.2-gst-rtsp-server-1.0 python3-aiosmtpd python3-pyftpdlib
  inadyn wsdd samba smbclient cifs-utils xvfb x11-apps libxtst6 imagemagick
  libgl1-mesa-dri socat iproute2 time openssl
  # the screen saver inhibit: a private session bus with a stub service (python3-gi)
  dbus-daemon
  # benchmark peer: motion detection of the camera library beside it
  motion
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"

echo "installing: ${missing[*]}"
# No daemon (mariadb, samba, ...) may start while installing: we run our own.
policy=/usr/sbin/policy-rc.d
made_policy=0
if [[ ! -e $policy ]]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  made_policy=1
fi
cleanup() { if [[ $made_policy -eq 1 ]]; then $SUDO rm -f "$policy"; fi; }
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
