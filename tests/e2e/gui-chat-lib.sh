# What the Xvfb checks of the chat panes share, sourced after
# gui-check-lib.sh once `shots` is set: reading the main window's list from
# its screenshot, choosing a row, typing into the input of the pane on show
# and waiting for the server to hold what was sent. A failure keeps the main
# window as $shots/$failure_shot.png.

rows_tool=tests/e2e/chat-send-rows.py
failure_shot=${failure_shot:-xvfb-failure}

main_window() { xdotool search --onlyvisible --name "^Tuqora$" | head -1; }
fail_shot() { # REASON
  shoot_window "$(main_window)" "$failure_shot" || true
  fail "$1 (screenshots in $shots)"
}

# Saves the main window as NAME and reads its list: $left and the unpinned
# rows' tops in $tops (an array); the window's place in $X, $Y, $WIDTH, $HEIGHT.
look() { # NAME
  local win
  win=$(main_window)
  shoot_window "$win" "$1"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  read -r left rest < <(python3 "$rows_tool" rows "$shots/$1.png") ||
    fail "no conversation rows in $1"
  read -r -a tops <<<"$rest"
}

click_row() { # INDEX (of the unpinned rows of the last look)
  xdotool mousemove $((X + left + 120)) $((Y + ${tops[$1]} + 36)) click 1
  # A pane made for the first time takes a moment beside a loaded machine.
  sleep 3
}

# Types TEXT into the input of the pane on show; Return when RETURN is 1.
type_input() { # TEXT RETURN
  xdotool mousemove $((X + left + 250 + 200)) $((Y + HEIGHT - 50)) click 1
  sleep 1
  xdotool type --delay 80 "$1"
  sleep 1
  [ "$2" = 1 ] && xdotool key Return
  sleep 1
}

# A message from FROM into DIALOG, then time for the client to show it.
send_as() { # FROM DIALOG TEXT
  send_message "$@"
  sleep 3
}

# Waits up to 30 s for the server to hold TEXT in DIALOG (20001:20002 or a group's id).
server_holds() { # DIALOG TEXT
  for _ in $(seq 1 60); do
    api GET "/messages?domain=$domain&dialog=$1" | python3 "$rows_tool" holds "$2" && return 0
    sleep 0.5
  done
  return 1
}

# Types TEXT into the pane on show and sends it, until the server holds it
# in DIALOG (three tries): xdotool types a character without a key of its
# own by remapping a spare key, and on a loaded machine the window can read
# the key before the new mapping reaches it, so the character is lost from
# what was typed (the client sends what it was given).
answer() { # DIALOG TEXT
  for _ in 1 2 3; do
    type_input "$2" 1
    server_holds "$1" "$2" && return 0
  done
  return 1
}
