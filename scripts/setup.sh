#!/usr/bin/env bash
# Set-up shared by ./vantel.sh and ./test.sh: install the Debian packages that
# are missing, then configure and build into build/. Idempotent: a second run
# with nothing changed installs nothing and builds nothing.
set -euo pipefail

VANTEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VANTEL_BUILD=${VANTEL_BUILD:-$VANTEL_ROOT/build}

VANTEL_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libfluidsynth-dev fluid-soundfont-gm librtmidi-dev
  libasound2-dev libjack-jackd2-dev jackd2 libx11-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool xauth sox
)

vantel_missing_packages() {
  local missing=() p
  for p in "${VANTEL_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]:-}"
}

vantel_install_packages() {
  local missing
  missing=$(vantel_missing_packages)
  [[ -z $missing ]] && return 0
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "vantel: need root or sudo to install: $missing" >&2; exit 1; }
    sudo=(sudo)
  fi
  echo "vantel: installing $missing"
  # jackd2 asks about real-time priority; answer no without a prompt.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections 2>/dev/null || true
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # shellcheck disable=SC2086
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

# vantel_build [extra cmake arguments...]
vantel_build() {
  if [[ ! -f $VANTEL_BUILD/build.ninja ]]; then
    cmake -S "$VANTEL_ROOT" -B "$VANTEL_BUILD" -G Ninja "$@"
  fi
  cmake --build "$VANTEL_BUILD" --parallel "$(nproc)"
}
