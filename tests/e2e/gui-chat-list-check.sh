#!/usr/bin/env bash
# The client under Xvfb against the dev server, started by the script of
# `make run`: the demo user logs in and the main window's chat tab shows the
# conversation list; two messages sent to the user through the control API
# by two other users each bring their conversation to the top of the list
# (the second pushes the first one row down), each with an unread badge,
# and the messages tab's badge changes. Screenshots of the main window are
# saved into SHOTS.
#
#   gui-chat-list-check.sh DEVSERVER CLIENT SHOTS   (exit 77: no Xvfb or xdotool)
set -euo pipefail
cd "$(dirname "$0")/../.."
server=$(realpath "$1") client=$(realpath "$2") shots=$3
mkdir -p "$shots"
shots=$(realpath "$shots")
. tests/e2e/gui-check-xvfb.sh
in_xvfb 1280x900 -- "$@"

. tests/e2e/gui-check-lib.sh

failure_shot=xvfb-chat-list-failure
. tests/e2e/gui-chat-lib.sh

# A text message from user FROM to the demo user (u20001@alpha.tuqora.test),
# waited for until the list's first row changed.
send() { send_as "$1" u20001@alpha.tuqora.test "$2"; } # FROM TEXT

start_demo chat
type_login chat demo1234
# The start-up synchronisation stores the demo's conversations.
main_window_synced chat
shoot_window "$win" xvfb-chat-list

send 20003 "第一条新消息"
shoot_window "$win" xvfb-chat-list-first-message
send 20002 "第二条新消息"
shoot_window "$win" xvfb-chat-list-second-message

python3 tests/e2e/chat-list-rows.py "$shots/xvfb-chat-list.png" \
  "$shots/xvfb-chat-list-first-message.png" "$shots/xvfb-chat-list-second-message.png" ||
  fail "the list did not follow the messages (screenshots in $shots)"
kill -TERM "$demo_pid"
wait "$demo_pid" || true
demo_pid=
echo "the conversation list shows and follows new messages"
