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

# The main window shown (its id in $win), then the start-up synchronisation
# given whole by the server and drawn: the demo's conversations are listed.
main_window_synced() { # NAME (of start_demo)
  main_shown() {
    win=$(main_window)
    [ -n "$win" ]
  }
  within 60 main_shown || fail "no main window: $(tail -5 "$work/$1.err")"
  within 120 synced || fail_shot "the server never gave the last synchronisation batch"
  settle "$win"
}

# A digest of row INDEX of the last look (the main window's place as it was then).
row_digest() { # INDEX
  python3 tests/e2e/gui-wait.py digest "$TQ_GUI_FBDIR/Xvfb_screen0" $((X + left)) \
    $((Y + ${tops[$1]})) 250 72
}

# Clicks row INDEX of the last look and waits for the pane it opens.
click_row() { # INDEX
  xdotool mousemove $((X + left + 120)) $((Y + ${tops[$1]} + 36)) click 1
  settle "$(main_window)"
}

# Opens the conversation DIALOG (the client's dialog id) from row INDEX of
# the last look: clicks it and waits for the read mark the client sends
# when it opens a conversation with unread messages, which names the
# conversation. Fails with the conversation that opened instead.
open_row() { # INDEX DIALOG
  frames_now
  click_row "$1"
  within 30 marked_read "$2" ||
    fail_shot "row $1 opened '$(read_marks | tr '\n' ' ')', not $2 (no read mark for it)"
}

# Types TEXT into the input of the pane on show; Return when RETURN is 1.
# The input shows what was typed before Return goes.
type_input() { # TEXT RETURN
  local win
  win=$(main_window)
  xdotool mousemove $((X + left + 250 + 200)) $((Y + HEIGHT - 50)) click 1
  settle "$win"
  xdotool type --delay 80 "$1"
  settle "$win"
  [ "$2" = 1 ] && xdotool key Return
  settle "$win"
}

# A message from FROM into DIALOG, then the list's first row changed by it
# (the conversation with a new message comes first): its look in $last_row.
send_as() { # FROM DIALOG TEXT
  local before
  look .send-probe
  rm -f "$shots/.send-probe.png"
  before=$(row_digest 0)
  send_message "$@"
  row_changed() { [ "$(row_digest 0)" != "$before" ]; }
  within 30 row_changed || fail_shot "the list's first row did not change for the message of $1"
  settle "$(main_window)"
}

# Waits up to 30 s for the server to hold TEXT in DIALOG (20001:20002 or a group's id).
server_holds() { # DIALOG TEXT
  holds() { api GET "/messages?domain=$domain&dialog=$1" | python3 "$rows_tool" holds "$2"; }
  within 30 holds "$@"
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
