# Shared by the scripts: package installation, a private Xvfb, clean-up at exit, build trees.
# shellcheck shell=bash

WB_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WB_JOBS=${WB_JOBS:-2}

# The options of the release tree build/, the same for scripts/demo, scripts/test and
# scripts/update-golden: a change of any cache option would rebuild the whole tree. The scripts
# install the compiler they are tested with, so warnings as errors cost a user nothing there;
# a hand-made build (README) keeps them warnings.
WB_RELEASE_OPTIONS=(-DCMAKE_BUILD_TYPE=Release -DWB_WARNINGS_AS_ERRORS=ON)

# Debian packages the project needs to build, test and run.
WB_PACKAGES=(
  g++ cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libx11-dev libxtst-dev libxft-dev libfontconfig-dev fonts-dejavu-core
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libegl-dev libegl-mesa0
  libjpeg-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  doxygen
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

# Clean-up at exit. Every action runs, whatever the one before it did and however the script
# ends (success, a failing command under set -e, or a signal); the last registered runs first.
WB_EXIT_ACTIONS=()
wb_at_exit() {
  WB_EXIT_ACTIONS+=("$1")
}
wb_run_exit_actions() {
  set +e
  local i
  for ((i = ${#WB_EXIT_ACTIONS[@]} - 1; i >= 0; i--)); do
    eval "${WB_EXIT_ACTIONS[i]}"
  done
}
trap wb_run_exit_actions EXIT
# A signal ends the script through its exit actions.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

WB_XVFB_PID=
# The sanitizer options of every test run (scripts/test, scripts/xrun):
# - the Mesa driver keeps a few process-lifetime allocations (tests/lsan.supp says which);
# - the leak checker's tracking of dynamic TLS is off. For a TLS block it did not recognise,
#   this compiler's runtime guesses an older glibc layout from the block's address alone: a
#   block at 16 bytes past a page boundary has the 16 bytes before it (here the allocator's
#   own chunk header) read as its start and size, and the checker then scans from a small
#   bogus address and dies ("Tracer caught signal 11"), about once in a few thousand GL test
#   processes. The blocks stay roots without it: the checker counts every block the dynamic
#   linker allocated as reachable.
wb_sanitizer_options() {
  export LSAN_OPTIONS="suppressions=$WB_ROOT/tests/lsan.supp:print_suppressions=0"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}

# Starts Xvfb on a free display number (Xvfb picks it itself) and exports DISPLAY.
wb_start_xvfb() {
  local fifo
  fifo=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
  WB_XVFB_PID=$!
  wb_at_exit wb_stop_xvfb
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
  echo "Xvfb running on $DISPLAY"
}

wb_stop_xvfb() {
  if [ -n "$WB_XVFB_PID" ]; then
    kill "$WB_XVFB_PID" 2>/dev/null || true
    wait "$WB_XVFB_PID" 2>/dev/null || true
    WB_XVFB_PID=
  fi
}

# Configures a build tree: wb_configure <dir> [cmake options...]
wb_configure() {
  local dir=$1; shift
  cmake -S "$WB_ROOT" -B "$dir" -G Ninja "$@"
}

# Configures and builds one build tree: wb_build <dir> [cmake options...]
wb_build() {
  wb_configure "$@"
  cmake --build "$1" -j "$WB_JOBS"
}

# Stage times, one line each, written by wb_timed into $WB_TIMES (shared with background
# stages, which are processes of their own): the time the stage took, and when it started and
# ended, counted from WB_RUN_START, so that the stages that overlapped show as such.
WB_RUN_START=${WB_RUN_START:-$(date +%s)}
export WB_RUN_START
wb_clock() {
  local s=$(($(date +%s) - WB_RUN_START))
  printf '%d:%02d' $((s / 60)) $((s % 60))
}
# Runs one stage and records its time: wb_timed <stage name> <command...>
wb_timed() {
  local name=$1 start; shift
  start=$(wb_clock)
  local t0=$SECONDS
  "$@"
  printf '%-36s %4d s   %5s - %5s\n' "$name" $((SECONDS - t0)) "$start" "$(wb_clock)" >>"${WB_TIMES:?}"
}

# Background stages: each in a session of its own (so that the exit actions stop it with all
# its children) and at a lower priority than the stages in the foreground.
#   pid=$(...) is not possible with a background job; wb_background sets WB_BACKGROUND_PID.
#   wb_background <niceness> <log> <command...>
WB_BACKGROUND=()
wb_background() {
  local niceness=$1 log=$2; shift 2
  setsid -w nice -n "$niceness" "$@" >"$log" 2>&1 &
  WB_BACKGROUND_PID=$!
  WB_BACKGROUND+=("$WB_BACKGROUND_PID")
  if [ ${#WB_BACKGROUND[@]} -eq 1 ]; then wb_at_exit wb_stop_background; fi
}
# Waits for a background stage; its exit status is that of the stage.
wb_wait_background() {
  local pid=$1 status=0 i
  wait "$pid" || status=$?
  for i in "${!WB_BACKGROUND[@]}"; do
    [ "${WB_BACKGROUND[i]}" = "$pid" ] && unset 'WB_BACKGROUND[i]'
  done
  return "$status"
}
wb_stop_background() {
  local pid
  for pid in "${WB_BACKGROUND[@]}"; do
    kill -- -"$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  WB_BACKGROUND=()
}
