#!/usr/bin/env bash
# The client under Xvfb against the dev server, started by the script of
# `make run`, through the two login panes that need the phone:
# - QR code: the login window's QR-code pane shows the code the server
#   handed out (read back from the screen with zbarimg); a scan and a
#   confirmation through the control API log the demo user in and the main
#   window shows.
# - Registration: the number alpha added without registration is typed in,
#   the registration pane asks for an SMS code, the code read from the
#   control API and a new password register it, and it logs in.
# Screenshots of both panes are saved into SHOTS.
#
#   gui-qr-register-check.sh DEVSERVER CLIENT SHOTS   (exit 77: no Xvfb, xdotool or zbarimg)
set -euo pipefail
cd "$(dirname "$0")/../.."
server=$(realpath "$1") client=$(realpath "$2") shots=$3
mkdir -p "$shots"
shots=$(realpath "$shots")
. tests/e2e/gui-check-xvfb.sh
in_xvfb 1024x768 zbarimg -- "$@"

. tests/e2e/gui-check-lib.sh
json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }
# Runs COMMAND until it prints something, up to 30 s; prints that.
poll() { # COMMAND…
  local out=
  printed() { out=$("$@" || true); [ -n "$out" ]; }
  within 30 printed "$@" || true
  echo "$out"
}
qr_codes() { api GET /qrcodes | json "' '.join(c['code'] for c in d['codes'])"; }
sms_refused() { grep -m1 "request 1101 .*refused with 7" "$work/register.err"; }
sms_code() { api GET /sms | json "d['codes'].get('13800000006', '')"; }

# The login window's part of the screen as a PNG.
shoot() { shoot_window "$win" "$1"; } # NAME

start() { # NAME: the demo from a fresh server state
  rm -rf "$work/state"
  start_demo "$1"
}

# --- QR code ---------------------------------------------------------------
start qr
# The QR-code icon at the password pane's top right.
xdotool mousemove $((X + 280)) $((Y + 20)) click 1
[ -n "$(poll qr_codes)" ] || fail "the pane asked for no code: $(tail -5 "$work/qr.err")"
# The code on screen is one the server gave.
code= codes=
code_shown() {
  shoot xvfb-qrcode-pane
  code=$(zbarimg --raw -q "$shots/xvfb-qrcode-pane.png" || true)
  codes=$(qr_codes)
  [ -n "$code" ] && [[ " $codes " == *" $code "* ]]
}
within 30 code_shown || fail "the screen shows '$code', the server gave '$codes'"
api POST "/qrcodes/$code/scan" >/dev/null || fail "scan"
settle "$win"
shoot xvfb-qrcode-pane-scanned
api POST "/qrcodes/$code/confirm" '{"mobile": "13800000001", "domain": "alpha.tuqora.test"}' \
  >/dev/null || fail "confirm"
stop_demo qr
grep -q "user 20001 logged in to alpha.tuqora.test" "$work/qr.err" ||
  fail "the server saw no QR-code login: $(tail -5 "$work/qr.err")"
grep -qx Tuqora "$work/qr.windows" || fail "no main window: $(cat "$work/qr.windows")"
grep -qxE "登录( — Tuqora)?" "$work/qr.windows" && fail "the login window stayed after the QR-code login"

# --- Registration ------------------------------------------------------------
start register
# The first SMS request fails (the pane offers a resend at once), the second
# sends the code.
api POST /sms/replies '{"replies": [7, 0]}' >/dev/null || fail "scripting the SMS answers"
xdotool mousemove $((X + 150)) $((Y + 193)) click 1
xdotool type --delay 50 13800000006
[ -n "$(poll sms_refused)" ] ||
  fail "the registration pane asked for no SMS code: $(tail -5 "$work/register.err")"
settle "$win"
shoot xvfb-register-pane-sms-failed
# "重新获取" at the right end of the code field.
xdotool mousemove $((X + 235)) $((Y + 146)) click 1
sms=$(poll sms_code)
[ -n "$sms" ] || fail "the resend sent no SMS code: $(tail -5 "$work/register.err")"
[ "$(api GET /sms/replies | json "len(d['replies'])")" = 0 ] || fail "SMS replies left over"
settle "$win"
shoot xvfb-register-pane
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 150)) $((Y + 146)) click 1
xdotool type --delay 50 "$sms"
xdotool mousemove $((X + 150)) $((Y + 224)) click 1
xdotool type --delay 50 new-pass-2024
xdotool mousemove $((X + 150)) $((Y + 266)) click 1
xdotool type --delay 50 new-pass-2024
settle "$win"
shoot xvfb-register-pane-filled
xdotool key Return
stop_demo register
grep -q "request 1103 .*answered" "$work/register.err" ||
  fail "no registration: $(grep -E "request 110[134]" "$work/register.err" | tail -5)"
grep -Eq "user [0-9]+ logged in to alpha.tuqora.test" "$work/register.err" ||
  fail "the registered number did not log in"
grep -qx Tuqora "$work/register.windows" || fail "no main window: $(cat "$work/register.windows")"
echo "a QR-code login and a registration reach the main window"
