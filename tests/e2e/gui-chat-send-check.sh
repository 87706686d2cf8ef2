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
failure_shot=xvfb-send-failure
. tests/e2e/gui-chat-lib.sh

start_demo send
type_login send demo1234
# The start-up synchronisation stores the demo's conversations.
main_window_synced send

# The single chat: 李娜 writes, her row comes first, the user answers.
send_as 20002 u20001@alpha.tuqora.test "下午三点开会[微笑]"
look xvfb-send-single-incoming
open_row 0 u20002@alpha.tuqora.test
answer 20001:20002 "ok [OK] 收到[微笑]" ||
  fail_shot "the server holds no answer in the single chat"
look xvfb-send-single-answered

# The group: 王芳 writes in 研发部, the user answers there.
send_as 20003 "Qun-5001@$domain" "大家好[呲牙]"
look xvfb-send-group-incoming
open_row 0 "Qun-5001@$domain"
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
open_row 0 u20003@alpha.tuqora.test
badge_gone() {
  look xvfb-send-badge-cleared
  ! python3 "$rows_tool" badge "$shots/xvfb-send-badge-cleared.png" "$left" "${tops[0]}"
}
within 30 badge_gone || fail_shot "the badge stayed after 王芳's chat was chosen"

# A text left in her input becomes the draft once another chat is chosen.
type_input "draft 还没写完" 0
click_row 1
draft_shown() {
  look xvfb-send-draft
  python3 "$rows_tool" draft "$shots/xvfb-send-draft.png" "$left" "${tops[0]}"
}
within 30 draft_shown || fail_shot "no draft mark on 王芳's row"

kill -TERM "$demo_pid"
wait "$demo_pid" || true
demo_pid=
echo "text with faces goes out from the input; badges and drafts show in the list"
