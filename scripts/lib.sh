# Shared by scripts/demo and scripts/test: package installation and a private Xvfb.
# shellcheck shell=bash

WB_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WB_JOBS=${WB_JOBS:-2}

# Debian packages the project needs to build, test and run.
WB_PACKAGES=(
  g++ cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libx11-dev libxtst-dev libxft-dev libfontconfig-dev fonts-dejavu-core
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libegl-dev libegl-mesa0
  libjpeg-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
)

wb_ensure_packages() {
  local missing=() p
  for p in "${WB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=(sudo -n)
    else
      echo "error: missing Debian packages. Install them with:" >&2
      echo "  sudo apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

WB_XVFB_PID=
# Starts Xvfb on a free display number (Xvfb picks it itself) and exports DISPLAY.
wb_start_xvfb() {
  local fifo
  fifo=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
  WB_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    if [ -s "$fifo" ]; then break; fi
    if ! kill -0 "$WB_XVFB_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  local num
  num=$(tr -dc '0-9' <"$fifo")
  rm -f "$fifo"
  if [ -z "$num" ]; then
    echo "error: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$num"
  trap wb_stop_xvfb EXIT
  echo "Xvfb running on $DISPLAY"
}

wb_stop_xvfb() {
  if [ -n "$WB_XVFB_PID" ]; then
    kill "$WB_XVFB_PID" 2>/dev/null || true
    wait "$WB_XVFB_PID" 2>/dev/null || true
    WB_XVFB_PID=
  fi
}

# Configures and builds one build tree: wb_build <dir> [cmake options...]
wb_build() {
  local dir=$1; shift
  cmake -S "$WB_ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$WB_JOBS"
}
