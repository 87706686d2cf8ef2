#!/usr/bin/env bash
# The start script of `make run` against the real dev server and a stand-in
# client that records what it was given: the client gets the server's files
# from client.json and folders of its own, closing it stops the server, and
# without a display the server runs alone until Ctrl-C.
#
#   run-demo-check.sh DEVSERVER
set -euo pipefail
cd "$(dirname "$0")/../.."
server=$1
work=$(mktemp -d)
cleanup() {
  [ -n "${demo_pid:-}" ] && kill -TERM "$demo_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. tests/e2e/check-ports.sh

cat >"$work/client" <<'EOF'
#!/usr/bin/env bash
env | grep -E '^(HOME|XDG_[A-Z_]+|TQ_[A-Z_]+|DBUS_SESSION_BUS_ADDRESS)=' | sort >"$RECORD"
# The server answers while the client runs.
python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=2)" \
  "http://127.0.0.1:$PORT_CONTROL/status" && echo served >>"$RECORD"
EOF
chmod +x "$work/client"

fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. With a display: the client starts with the server's files, then both stop.
export RECORD="$work/env" PORT_CONTROL=$((port_base + 2))
DISPLAY=:424242 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
  timeout 120 scripts/run-demo "$server" "$work/client" "$work/state" "$work/profile" \
  "$port_base" 2>"$work/stderr1" || fail "run-demo failed: $(cat "$work/stderr1")"
[ -f "$work/env" ] || fail "the client did not start"
grep -qx "TQ_EXTRA_INFO=$work/state/client.json" "$work/env" || fail "TQ_EXTRA_INFO: $(cat "$work/env")"
grep -qx "TQ_CA_FILE=$work/state/certs/ca.pem" "$work/env" || fail "TQ_CA_FILE: $(cat "$work/env")"
grep -qx "TQ_SERVER_CERT=$work/state/certs/packet-cert.pem" "$work/env" ||
  fail "TQ_SERVER_CERT: $(cat "$work/env")"
for variable in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR; do
  grep -q "^$variable=$work/profile/" "$work/env" || fail "$variable outside the profile"
done
grep -q '^DBUS_SESSION_BUS_ADDRESS=' "$work/env" && fail "the client may reach the desktop keyring"
grep -qx served "$work/env" || fail "the server did not answer while the client ran"
if python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=1)" \
  "http://127.0.0.1:$PORT_CONTROL/status" 2>/dev/null; then
  fail "the server still runs after the client closed"
fi

# 2. Without a display: the server alone, until stopped.
rm -f "$work/env"
env -u DISPLAY -u WAYLAND_DISPLAY scripts/run-demo "$server" "$work/client" \
  "$work/state" "$work/profile" "$port_base" 2>"$work/stderr2" &
demo_pid=$!
for _ in $(seq 1 300); do
  grep -q "no display" "$work/stderr2" && break
  sleep 0.1
done
grep -q "no display" "$work/stderr2" || fail "no word about the missing display: $(cat "$work/stderr2")"
[ -f "$work/env" ] && fail "a client started without a display"
python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=2)" \
  "http://127.0.0.1:$PORT_CONTROL/status" || fail "the server does not run alone"
# (A background job ignores SIGINT; TERM takes the same way out.)
kill -TERM "$demo_pid"
wait "$demo_pid" || true
demo_pid=
if python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=1)" \
  "http://127.0.0.1:$PORT_CONTROL/status" 2>/dev/null; then
  fail "Ctrl-C left the server running"
fi
echo "run-demo: the client gets the server's files and its own folders; the server stops with it"
