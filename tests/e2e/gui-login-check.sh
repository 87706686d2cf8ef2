#!/usr/bin/env bash
# The client under Xvfb against the dev server, started by the script of
# `make run`: a demo user types the number and the password into the login
# window and reaches the main window; with a wrong password the server
# refuses (state 2, for which the pane shows its error strip) and the login
# window stays without a main window.
#
#   gui-login-check.sh DEVSERVER CLIENT     (exit 77: no Xvfb or xdotool)
set -euo pipefail
cd "$(dirname "$0")/../.."
server=$(realpath "$1") client=$(realpath "$2")
. tests/e2e/gui-check-xvfb.sh
in_xvfb 1024x768 -- "$@"

. tests/e2e/gui-check-lib.sh

# One login: answers once the main window shows or the time is up.
attempt() {
  local password=$1 name=$2
  start_demo "$name"
  type_login "$name" "$password"
  stop_demo "$name" "request 3106 .*refused"
}

attempt demo1234 right
grep -q "user 20001 logged in" "$work/right.err" || fail "the server saw no login"
grep -qx Tuqora "$work/right.windows" || fail "no main window: $(cat "$work/right.windows")"
grep -qxE "登录( — Tuqora)?" "$work/right.windows" && fail "the login window stayed after the login"

attempt wrong-password wrong
grep -qE "request 3106 .*refused with 2( |$)" "$work/wrong.err" || fail "the wrong password was not refused"
grep -qxE "登录( — Tuqora)?" "$work/wrong.windows" || fail "the login window went: $(cat "$work/wrong.windows")"
grep -qx Tuqora "$work/wrong.windows" && fail "a main window after a wrong password"
echo "the demo user logs in; a wrong password keeps the login window"
