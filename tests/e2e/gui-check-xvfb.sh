# What the Xvfb checks do first, sourced outside the display: each check
# runs itself again inside a display of its own.

# Runs the calling check again inside an Xvfb display of SCREEN (as
# 1280x900), whose screen file stays in $TQ_GUI_FBDIR for the screenshots,
# and exits with its status; inside the display it returns at once. Exits 77
# when Xvfb, xdotool or one of the TOOLS is missing.
in_xvfb() { # SCREEN [TOOLS...] -- ARGS...
  [ -n "${TQ_GUI_CHECK_INNER:-}" ] && return 0
  local screen=$1
  shift
  while [ "$1" != -- ]; do
    command -v "$1" >/dev/null || exit 77
    shift
  done
  shift
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || exit 77
  export TQ_GUI_CHECK_INNER=1
  TQ_GUI_FBDIR=$(mktemp -d)
  export TQ_GUI_FBDIR
  trap 'rm -rf "$TQ_GUI_FBDIR"' EXIT
  xvfb-run -a -s "-screen 0 ${screen}x24 -fbdir $TQ_GUI_FBDIR" "$0" "$@"
  exit
}
