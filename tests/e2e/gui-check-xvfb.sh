# What the Xvfb checks do first, sourced outside the display: each check
# runs itself again inside a display of its own.

# python3 resolved to the interpreter itself, once: a version manager's shim
# first in PATH runs shell scripts of its own at every call (half a second of
# processor time), and the checks call it in their polling loops. Exported
# for the scripts they start (scripts/run-demo).
TQ_PYTHON=${TQ_PYTHON:-$(command python3 -c 'import sys; print(sys.executable)')}
export TQ_PYTHON
python3() { "$TQ_PYTHON" "$@"; }

# Runs the calling check again inside an Xvfb display of SCREEN (as
# 1280x900), whose screen file stays in $TQ_GUI_FBDIR for the screenshots,
# and exits with its status; inside the display it returns at once. Exits 77
# when Xvfb, xdotool or one of the TOOLS is missing.
#
# Xvfb picks a free display number itself and tells it through -displayfd:
# xvfb-run -a takes the first number without a lock file, so checks started
# together could take the same one and run on each other's display.
# -noreset: an X server resets when its last client leaves, and a client
# whose connection it accepted just then is dropped in its handshake ("could
# not connect to display"); the checks' xdotool polls come and go all the
# time, so the client's first connection could fall into such a reset (seen
# once in 200 connections beside a polling loop).
in_xvfb() { # SCREEN [TOOLS...] -- ARGS...
  [ -n "${TQ_GUI_CHECK_INNER:-}" ] && return 0
  local screen=$1
  shift
  while [ "$1" != -- ]; do
    command -v "$1" >/dev/null || exit 77
    shift
  done
  shift
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
  export TQ_GUI_CHECK_INNER=1
  TQ_GUI_FBDIR=$(mktemp -d)
  export TQ_GUI_FBDIR
  local xvfb_log=$TQ_GUI_FBDIR/xvfb.log number_file=$TQ_GUI_FBDIR/display
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${screen}x24" -fbdir "$TQ_GUI_FBDIR" \
    3>"$number_file" >"$xvfb_log" 2>&1 &
  TQ_GUI_XVFB_PID=$!
  trap 'kill "$TQ_GUI_XVFB_PID" 2>/dev/null; wait "$TQ_GUI_XVFB_PID" 2>/dev/null; rm -rf "$TQ_GUI_FBDIR"' EXIT
  local number="" _
  for _ in $(seq 1 400); do
    number=$(head -n 1 "$number_file" 2>/dev/null | tr -dc '0-9')
    [ -n "$number" ] && break
    kill -0 "$TQ_GUI_XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$number" ]; then
    echo "FAIL: Xvfb did not start:" >&2
    cat "$xvfb_log" >&2
    exit 1
  fi
  # No sound device: voice messages play through the device-less sink.
  DISPLAY=":$number" TQ_PACED_AUDIO=1 "$0" "$@"
  exit
}
