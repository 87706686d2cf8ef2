#!/usr/bin/env bash
# The client under Xvfb against the dev server, started by the script of
# `make run`, and a peer played through the control API: the demo user
# (u20001@alpha.tuqora.test) answers 李娜 in their single chat and the group 研发部 by typing
# text with a face code and pressing Return, and the server holds both
# answers; a message of 王芳 while the group is open raises her row's
# badge, which goes when her chat is chosen; a text left in her input shows
# as a draft in the list. Screenshots of the main window are saved into SHOTS.
#
#   gui-chat-send-check.sh DEVSERVER CLIENT SHOTS   (exit 77: no Xvfb or xdotool)
set -euo pipefail
cd "$(dirname "$0")/../.."
server=$(realpath "$1") client=$(realpath "$2") shots=$3
mkdir -p "$shots"
shots=$(realpath "$shots")
. tests/e2e/gui-check-xvfb.sh
in_xvfb 1280x900 -- "$@"

. tests/e2e/gui-check-lib.sh
domain=alpha.tuqora.test
rows_tool=tests/e2e/chat-send-rows.py

main_window() { xdotool search --onlyvisible --name "^Tuqora$" | head -1; }
# Fails with the main window as it was in xvfb-send-failure.
fail_shot() { # REASON
  shoot_window "$(main_window)" xvfb-send-failure || true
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

start_demo send
type_login send demo1234
for _ in $(seq 1 60); do
  windows | grep -qx Tuqora && break
  sleep 0.5
done
windows | grep -qx Tuqora || fail "no main window: $(tail -5 "$work/send.err")"
# The start-up synchronisation stores the demo's conversations.
sleep 8

# The single chat: 李娜 writes, her row comes first, the user answers.
send_as 20002 u20001@alpha.tuqora.test "下午三点开会[微笑]"
look xvfb-send-single-incoming
click_row 0
answer 20001:20002 "ok [OK] 收到[微笑]" ||
  fail_shot "the server holds no answer in the single chat"
look xvfb-send-single-answered

# The group: 王芳 writes in 研发部, the user answers there.
send_as 20003 "Qun-5001@$domain" "大家好[呲牙]"
look xvfb-send-group-incoming
click_row 0
answer "Qun-5001@$domain" "hello [强] 大家好" ||
  fail_shot "the server holds no answer in the group"
look xvfb-send-group-answered

# 王芳 writes to the user while the group is open: her row comes first with
# a badge; choosing it clears the badge.
send_as 20003 u20001@alpha.tuqora.test "在吗？"
send_as 20003 u20001@alpha.tuqora.test "有个文件要给你[可爱]"
look xvfb-send-badge
python3 "$rows_tool" badge "$shots/xvfb-send-badge.png" "$left" "${tops[0]}" ||
  fail_shot "no badge on 王芳's row while the group is open"
click_row 0
look xvfb-send-badge-cleared
python3 "$rows_tool" badge "$shots/xvfb-send-badge-cleared.png" "$left" "${tops[0]}" &&
  fail_shot "the badge stayed after 王芳's chat was chosen"

# A text left in her input becomes the draft once another chat is chosen.
type_input "draft 还没写完" 0
click_row 1
sleep 2
look xvfb-send-draft
python3 "$rows_tool" draft "$shots/xvfb-send-draft.png" "$left" "${tops[0]}" ||
  fail_shot "no draft mark on 王芳's row"

kill -TERM "$demo_pid"
wait "$demo_pid" || true
demo_pid=
echo "text with faces goes out from the input; badges and drafts show in the list"
