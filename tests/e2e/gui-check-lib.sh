# What the Xvfb checks share, sourced inside the display once `server` and
# `client` are set: a work folder removed on exit (stopping a demo still
# running), a port range of their own, and the demo of `make run` started
# and stopped around the login window.

work=$(mktemp -d)
demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill -TERM "$demo_pid" 2>/dev/null && wait "$demo_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. tests/e2e/check-ports.sh
fail() { echo "FAIL: $*" >&2; exit 1; }

# The control API of the demo's server: METHOD PATH [BODY]; prints the
# answer's body, fails on an error status.
control="http://127.0.0.1:$((port_base + 2))"
api() {
  curl -sf -X "$1" -H 'Content-Type: application/json' ${3:+--data "$3"} "$control$2"
}

# A text message from user FROM into DIALOG of the demo organisation (the
# demo user's id u20001@alpha.tuqora.test, or a group's dialog id), through the control API.
send_message() { # FROM DIALOG TEXT
  local body type=1
  [[ $2 == Qun-* ]] && type=2
  body=$(python3 -c 'import base64, json, sys
print(json.dumps({"domain": "alpha.tuqora.test", "from": int(sys.argv[1]), "userMessage": {
    "dialogId": sys.argv[2], "messageType": int(sys.argv[3]), "contentType": 0,
    "message": base64.b64encode(sys.argv[4].encode()).decode(),
    "clientRecordId": "e2e-%s-%d" % (sys.argv[1], abs(hash(sys.argv[4])))}}))' \
    "$1" "$2" "$type" "$3")
  api POST /messages "$body" >/dev/null || fail "the server refused the message of $1"
}

windows() { xdotool search --onlyvisible --name "." getwindowname %@ 2>/dev/null | sort -u; }

# The drives wait for conditions, never for a fixed time: a loaded machine
# takes as long as it takes, and a drive that goes on before the client got
# there clicks or types into what it did not mean.
# Runs COMMAND… every 0.2 s until it succeeds; false once SECONDS passed.
within() { # SECONDS COMMAND…
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.2
  done
}

# A digest of the window WINDOW's part of the screen.
window_digest() { # WINDOW
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" || return 1
  python3 tests/e2e/gui-wait.py digest "$TQ_GUI_FBDIR/Xvfb_screen0" "$X" "$Y" "$WIDTH" "$HEIGHT"
}
# True once WINDOW looks the same twice a short while apart (a text caret's
# blink aside): the client has drawn what it was told.
still() { # WINDOW
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" || return 1
  python3 tests/e2e/gui-wait.py still "$TQ_GUI_FBDIR/Xvfb_screen0" "$X" "$Y" "$WIDTH" "$HEIGHT"
}
# Waits up to 30 s for WINDOW to be still; goes on either way (a window
# that never rests, such as an animation, is judged by what follows).
settle() { # WINDOW
  within 30 still "$1" || true
}

# The dev server's frame log: frame_at is the index after the frames read so
# far; frames_now moves it past every frame logged until now.
frame_at=0
frames_now() {
  frame_at=$(api GET "/frames?since=$frame_at" | python3 tests/e2e/gui-wait.py next-index "$frame_at")
}
# The dialogs the client marked read (5116) since frame_at, one a line.
read_marks() { api GET "/frames?since=$frame_at" | python3 tests/e2e/gui-wait.py read-marks; }
marked_read() { read_marks | grep -qx "$1"; } # DIALOG
# True once the server has given the client the last batch of its message
# synchronisation; reads only the frames logged since the last look.
synced() {
  api GET "/frames?since=$frame_at" >"$work/frames.json" || return 1
  python3 tests/e2e/gui-wait.py synced <"$work/frames.json" && return 0
  frame_at=$(python3 tests/e2e/gui-wait.py next-index "$frame_at" <"$work/frames.json")
  return 1
}

# The window WINDOW's part of the screen as $shots/NAME.png, from the
# screen file Xvfb keeps in $TQ_GUI_FBDIR.
shoot_window() { # WINDOW NAME
  eval "$(xdotool getwindowgeometry --shell "$1")"
  python3 tests/e2e/xwd-to-png.py "$TQ_GUI_FBDIR/Xvfb_screen0" "$shots/$2.png" \
    "$X" "$Y" "$WIDTH" "$HEIGHT"
}

# Starts the demo with a fresh client profile (its output in
# $work/NAME.out and .err) and waits for the login window: its id in $win,
# its place in $X, $Y, $WIDTH and $HEIGHT.
start_demo() { # NAME
  rm -rf "$work/profile"
  scripts/run-demo "$server" "$client" "$work/state" "$work/profile" "$port_base" \
    >"$work/$1.out" 2>"$work/$1.err" &
  demo_pid=$!
  win=
  frame_at=0
  # Generous: the first start of a sanitizer build beside a full test run.
  login_window() {
    win=$(xdotool search --onlyvisible --name "^登录$" 2>/dev/null | head -1 || true)
    # A client that ended will show nothing.
    [ -n "$win" ] || ! kill -0 "$demo_pid" 2>/dev/null
  }
  within 240 login_window || true
  if [ -z "$win" ]; then
    local screen
    screen=$(xdotool getdisplaygeometry 2>&1 || true)
    fail "no login window on $DISPLAY (its screen: $screen): $(tail -20 "$work/$1.err")"
  fi
  settle "$win"
  eval "$(xdotool getwindowgeometry --shell "$win")"
}

# Logs the demo user in with PASSWORD in the login window start_demo NAME
# showed: the number in the phone row, then (once the organisations are
# listed) the password in the password row, and Return.
type_login() { # NAME PASSWORD
  xdotool mousemove $((X + 150)) $((Y + 193)) click 1
  xdotool type --delay 50 13800000001
  within 30 grep -q "request 1104 .*answered" "$work/$1.err" ||
    fail "the number was never checked: $(tail -5 "$work/$1.err")"
  # The organisations listed and the password row shown.
  settle "$win"
  xdotool mousemove $((X + 150)) $((Y + 235)) click 1
  xdotool type --delay 50 "$2"
  xdotool key Return
}

# Waits up to 30 s for the main window, or until PATTERN (when given)
# shows in the server's output; notes the windows on screen in
# $work/NAME.windows and stops the demo.
stop_demo() { # NAME [PATTERN]
  main_or_pattern() {
    windows | grep -qx Tuqora && return 0
    [ -n "${2:-}" ] && grep -q "$2" "$work/$1.err"
  }
  within 60 main_or_pattern "$@" || true
  no_login_window() { ! windows | grep -qxE "登录( — Tuqora)?"; }
  if windows | grep -qx Tuqora; then
    # The login window goes once the main window is up.
    within 30 no_login_window || true
  fi
  # What the answer did to the windows, once they are drawn.
  local shown
  for shown in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
    settle "$shown"
  done
  windows >"$work/$1.windows"
  kill -TERM "$demo_pid"
  wait "$demo_pid" || true
  demo_pid=
}
