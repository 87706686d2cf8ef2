#!/usr/bin/env bash
# One run of the client under Xvfb against the dev server through what the
# chat does, with the peers played through the control API, leaving a
# numbered screenshot of each stop in SHOTS for review:
# the list with new messages bringing their rows up with badges; a chat
# opened (its badge goes) and paged back; text with faces both ways; the
# user's own message revoked from its bubble's menu and a peer's revoked by
# the server; a picture and a file from the peer; a merged record opened
# in its window; a mention in a group, received and sent; articles and mail
# notices when the server holds any. Prints the screenshots and the time taken.
#
#   gui-chat-tour.sh DEVSERVER CLIENT SHOTS   (exit 77: no Xvfb or xdotool)
set -euo pipefail
cd "$(dirname "$0")/../.."
server=$(realpath "$1") client=$(realpath "$2") shots=$3
mkdir -p "$shots"
shots=$(realpath "$shots")
. tests/e2e/gui-check-xvfb.sh
in_xvfb 1280x900 -- "$@"

. tests/e2e/gui-check-lib.sh
domain=alpha.tuqora.test
me=u20001@$domain
peer=20002 # 李娜, in the single chat 20001:20002
me_peer=u$peer@$domain # her dialog id, as the user's client names it
group=Qun-5001@$domain
failure_shot=tour-failure
. tests/e2e/gui-chat-lib.sh
tour_tool=tests/e2e/chat-tour.py
started=$(date +%s)

# A run leaves only its own numbered set.
rm -f "$shots"/[0-9][0-9]-*.png "$shots/$failure_shot.png"
count=0
saved=()
# The main window as the next numbered screenshot, NN-NAME.png; its name in
# $last, its place in $X, $Y, $WIDTH and $HEIGHT.
stop() { # NAME
  count=$((count + 1))
  last=$(printf '%02d-%s' "$count" "$1")
  local win
  win=$(main_window)
  shoot_window "$win" "$last"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  saved+=("$last.png")
}
# The same, reading the list's rows too (look): slow, for the stops that need them.
stop_rows() { # NAME
  count=$((count + 1))
  last=$(printf '%02d-%s' "$count" "$1")
  look "$last"
  saved+=("$last.png")
}
# The main window with what shows around it (menus, lists), numbered the same way.
stop_screen() { # NAME
  count=$((count + 1))
  last=$(printf '%02d-%s' "$count" "$1")
  python3 tests/e2e/xwd-to-png.py "$TQ_GUI_FBDIR/Xvfb_screen0" "$shots/$last.png" \
    "$X" "$Y" $((WIDTH + 200)) $((HEIGHT + 150))
  saved+=("$last.png")
}
# Any other window, numbered the same way.
stop_window() { # WINDOW NAME
  count=$((count + 1))
  last=$(printf '%02d-%s' "$count" "$2")
  shoot_window "$1" "$last"
  saved+=("$last.png")
}

# A message of the peer FROM in DIALOG (type 1 or 2 by its id) with the
# members of MESSAGE (JSON) over the text ones; prints its server id.
post_as() { # FROM DIALOG MESSAGE
  local body type=1
  [[ $2 == Qun-* ]] && type=2
  body=$(python3 -c 'import json, sys, uuid
message = {"dialogId": sys.argv[3], "messageType": int(sys.argv[4]), "contentType": 0,
           "message": "", "clientRecordId": "tour-" + uuid.uuid4().hex}
message.update(json.loads(sys.argv[5]))
print(json.dumps({"domain": sys.argv[1], "from": int(sys.argv[2]), "userMessage": message}))' \
    "$domain" "$1" "$2" "$type" "$3")
  api POST /messages "$body" | python3 "$tour_tool" id || fail "the server refused a message of $1"
}
b64() { printf '%s' "$1" | base64 -w0; }

# The message table of the pane on show: right of the list, above the input.
table_x() { echo $((X + left + 250)); }
table_bottom() { echo $((Y + HEIGHT - 162)); }

# Waits up to 30 s for a JUDGE (a chat-tour.py command) of DIALOG's stored messages.
server_shows() { # DIALOG JUDGE ARGS...
  judged() {
    local dialog=$1
    shift
    api GET "/messages?domain=$domain&dialog=$dialog" | python3 "$tour_tool" "$@"
  }
  within 30 judged "$@"
}
# Waits up to 30 s for the main window to look otherwise than its last stop
# inside the rectangle X Y W H (of the window): what the step changed is drawn.
window_changed() { # X Y W H
  local now="$shots/.tour-probe.png"
  differs() {
    shoot_window "$(main_window)" .tour-probe
    python3 "$tour_tool" differs "$shots/$last.png" "$now" "$@"
  }
  within 30 differs "$@" || fail_shot "the window did not change after $last"
  rm -f "$now"
  settle "$(main_window)"
}

start_demo tour
type_login tour demo1234
# The start-up synchronisation stores the demo's conversations.
main_window_synced tour

# --- The list: two peers write; each row comes up with a badge.
stop list
list_before=$last
send_as 20003 "$me" "王芳：季度报表发你了[微笑]"
stop list-first-message
list_first=$last
send_as $peer "$me" "下午三点开会，记得带电脑[呲牙]"
stop_rows list-badges
python3 tests/e2e/chat-list-rows.py "$shots/$list_before.png" "$shots/$list_first.png" \
  "$shots/$last.png" || fail_shot "the list did not follow the two messages"

# --- Opening 李娜's chat clears her badge.
open_row 0 "$me_peer"
stop_rows chat
python3 "$rows_tool" badge "$shots/$last.png" "$left" "${tops[0]}" &&
  fail_shot "the badge stayed after the chat was opened"
chat_shot=$last

# --- History: the wheel pages back through older messages, then down again.
page_back() {
  xdotool mousemove $(($(table_x) + 320)) $((Y + 250))
  for _ in 1 2 3; do
    xdotool click --repeat 20 --delay 30 4
    # The older page read and laid out.
    settle "$(main_window)"
  done
}
page_back
stop history
python3 "$tour_tool" differs "$shots/$chat_shot.png" "$shots/$last.png" \
  $((left + 250)) 90 $((WIDTH - left - 250)) $((HEIGHT - 250)) ||
  fail_shot "the wheel did not move the message table"
page_back
stop history-older
xdotool click --repeat 400 --delay 5 5
settle "$(main_window)"

# --- Text with faces both ways. What is typed keeps to the keyboard's own
# characters: xdotool remaps a key for every other one, which a loaded
# machine turns into minutes.
answer 20001:20002 "ok [OK] see you at 3" || fail_shot "the server holds no answer in the chat"
send_as $peer "$me" "好的[强]，会议室见"
stop text-both-ways

# --- The user's own message revoked through its bubble's menu: right of
# the bubble, the last row's, just inside its right edge.
own="typo, revoke this"
answer 20001:20002 "$own" || fail_shot "the server holds no message to revoke"
settle "$(main_window)"
stop own-before-revoke
menu_x=$((X + WIDTH - 100)) menu_y=$(($(table_bottom) - 30))
menu_open() { [ "$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)" -gt "$windows_before" ]; }
windows_before=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
xdotool mousemove "$menu_x" "$menu_y" click 3
within 30 menu_open || fail_shot "no menu opened on the user's own bubble"
settle "$(xdotool search --onlyvisible --name '' 2>/dev/null | tail -1)"
stop_screen own-bubble-menu
# The menu opens at the pointer, 22 points an item: 复制, 回复, 转发, then 撤回.
xdotool mousemove $((menu_x + 40)) $((menu_y + 73)) click 1
server_shows 20001:20002 removed "$own" || fail_shot "the server never revoked the user's message"
window_changed $((left + 250)) 90 $((WIDTH - left - 250)) $((HEIGHT - 250))
stop own-revoked

# --- A peer's message revoked by the server.
peer_id=$(post_as $peer "$me" "{\"message\": \"$(b64 '这条消息马上撤回')\"}")
window_changed $((left + 250)) 90 $((WIDTH - left - 250)) $((HEIGHT - 250))
stop peer-before-revoke
api POST /messages/revoke "{\"domain\": \"$domain\", \"from\": $peer, \"messageId\": $peer_id}" \
  >/dev/null || fail_shot "the server refused the peer's revoke"
window_changed $((left + 250)) 90 $((WIDTH - left - 250)) $((HEIGHT - 250))
stop peer-revoked

# --- A picture and a file from the peer, stored as resources first.
python3 "$tour_tool" png 600 400 46 184 114 "$work/picture.png"
python3 "$tour_tool" png 300 200 46 184 114 "$work/thumbnail.png"
{ printf '%%PDF-1.4\n'; head -c 32768 /dev/zero | tr '\0' x; } >"$work/report.pdf"
# Stores FILE as a resource of the organisation (the body goes from a file:
# too long for an argument).
store() { # ID NAME MIME FILE
  python3 -c 'import base64, json, sys
print(json.dumps({"domain": sys.argv[1], "resourceId": sys.argv[2], "fileName": sys.argv[3],
                  "mimeType": sys.argv[4], "cipher": "plain",
                  "content": base64.b64encode(open(sys.argv[5], "rb").read()).decode()}))' \
    "$domain" "$@" >"$work/resource.json"
  curl -sf -X POST -H 'Content-Type: application/json' --data-binary "@$work/resource.json" \
    "$control/resources" >/dev/null || fail "the server did not store $2"
}
store tourpicture1 tour.png image/png "$work/picture.png"
store tourpicture1_300 tour.png image/png "$work/thumbnail.png"
store tourfile1 季度报告.pdf application/pdf "$work/report.pdf"
pictures='[{"fileName": "tour.png", "resourceId": "tourpicture1", "mimeType": "image/png", "deleted": false}]'
post_as $peer "$me" "{\"contentType\": 1, \"mimeType\": \"image/png\",
  \"attachmentResId\": \"tourpicture1\", \"attachmentName\": \"tour.png,4 KB\",
  \"extraContent\": $(printf '%s' "$pictures" | python3 -c 'import json, sys; print(json.dumps(sys.stdin.read()))')}" >/dev/null
window_changed $((left + 250)) 90 $((WIDTH - left - 250)) $((HEIGHT - 250))
stop picture
post_as $peer "$me" '{"contentType": 1, "mimeType": "application/pdf",
  "attachmentResId": "tourfile1", "attachmentName": "季度报告.pdf,32 KB"}' >/dev/null
window_changed $((left + 250)) 90 $((WIDTH - left - 250)) $((HEIGHT - 250))
stop picture-and-file

# --- A merged record from the peer, opened in the record window.
record=$(python3 -c 'import base64, json
b = lambda t: base64.b64encode(t.encode()).decode()
packed = [{"sender": s, "messageType": 1, "contentType": 0, "message": b(t), "sendTime": 1765770000000 + i}
          for i, (s, t) in enumerate([("u20002@alpha.tuqora.test", "方案初稿已上传"),
                                      ("u20001@alpha.tuqora.test", "我看一下"),
                                      ("u20002@alpha.tuqora.test", "周五前定稿")])]
content = {"userMessages": packed,
           "userInfos": {"title": "李娜与张伟", "u20002@alpha.tuqora.test": "李娜|"}}
print(json.dumps({"contentType": 36, "message": b("李娜：方案初稿已上传\n张伟：我看一下\n"),
                  "extraContent": json.dumps(content, ensure_ascii=False)}, ensure_ascii=False))')
post_as $peer "$me" "$record" >/dev/null
window_changed $((left + 250)) 90 $((WIDTH - left - 250)) $((HEIGHT - 250))
stop record
before_windows=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
xdotool mousemove $(($(table_x) + 130)) $(($(table_bottom) - 60)) click 1
record_window=
record_shown() {
  record_window=$(comm -13 <(echo "$before_windows") \
    <(xdotool search --onlyvisible --name '' 2>/dev/null | sort) | head -1)
  [ -n "$record_window" ]
}
within 30 record_shown || fail_shot "the record window never opened"
settle "$record_window"
stop_window "$record_window" record-window
# Its red button closes it (no window manager here to ask).
eval "$(xdotool getwindowgeometry --shell "$record_window")"
xdotool mousemove $((X + 13)) $((Y + 21)) click 1
record_gone() { ! xdotool search --onlyvisible --name '' 2>/dev/null | grep -qx "$record_window"; }
within 30 record_gone || fail "the record window stayed open"
eval "$(xdotool getwindowgeometry --shell "$(main_window)")"

# --- A mention in the group: 王芳 names the user there; the user answers
# with one, picking the member from the list the "@" opens.
look .mention-probe
rm -f "$shots/.mention-probe.png"
group_row=$(row_digest 0)
post_as 20003 "$group" "{\"message\": \"$(b64 '@张伟 请确认一下需求')\",
  \"extraProp\": \"{\\\"atUsers\\\":[\\\"$me\\\"]}\"}" >/dev/null
group_came() { [ "$(row_digest 0)" != "$group_row" ]; }
within 30 group_came || fail_shot "the group's row did not come first with the mention"
settle "$(main_window)"
stop_rows group-mentioned
open_row 0 "$group"
stop group
mention="please check [OK]"
windows_before=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
type_input "@" 0
within 30 menu_open || fail_shot "no member list opened on \"@\""
settle "$(xdotool search --onlyvisible --name '' 2>/dev/null | tail -1)"
stop_screen mention-list
# The list opens on 全体成员; one down is 李娜.
xdotool key Down Return
settle "$(main_window)"
type_input "$mention" 1
# The picked member's name comes before the typed text.
server_shows "$group" has "$mention" || fail_shot "the server holds no mention from the user"
stop mention-sent

# --- Articles and mail notices: 李娜 sends the weekly article and a mail
# notice; the chat that holds them is brought up by a peer's line.
for article in weekly mail; do
  api POST /articles/messages "{\"domain\": \"$domain\", \"from\": $peer, \"article\": \"$article\", \"dialogId\": \"$me\", \"messageType\": 1}" \
    >/dev/null || fail "the dev server did not send the $article description"
done
article_dialog=
for dialog in 20001:20002 20001:20003 "$group"; do
  ids=$(api GET "/messages?domain=$domain&dialog=$dialog" | python3 "$tour_tool" kinds 2 5)
  if [ -n "$ids" ]; then
    article_dialog=$dialog
    break
  fi
done
if [ -z "$article_dialog" ]; then
  echo "articles and mail: the dev server holds none in the user's chats; skipped"
else
  case $article_dialog in
    Qun-*) send_as 20003 "$article_dialog" "文章和邮件在上面" ;;
    *) send_as "${article_dialog#20001:}" "$me" "文章和邮件在上面" ;;
  esac
  look articles-probe
  rm -f "$shots/articles-probe.png"
  case $article_dialog in
    Qun-*) open_row 0 "$article_dialog" ;;
    *) open_row 0 "u${article_dialog#20001:}@$domain" ;;
  esac
  stop articles-and-mail
  xdotool mousemove $(($(table_x) + 320)) $((Y + 250)) click --repeat 5 --delay 40 4
  settle "$(main_window)"
  stop articles-and-mail-above
fi

# Every file the demo and the tour showed was the server's.
if grep -n "资源不存在" "$work/tour.err" >"$work/missing.txt"; then
  fail "the server answered 800 (资源不存在) during the tour: $(head -5 "$work/missing.txt")"
fi
kill -TERM "$demo_pid"
wait "$demo_pid" || true
demo_pid=
echo "the chat tour took $(($(date +%s) - started)) s; screenshots in $shots:"
printf '  %s\n' "${saved[@]}"
