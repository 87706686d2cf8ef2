# Sourced by the checks that start the demo on fixed ports: sets port_base
# to a range of 100 ports below the system's ephemeral ones (32768 up, where
# the other tests' servers and every outgoing connection take theirs). A
# check holds its range's lock file (descriptor 9, inherited by what it
# starts) for as long as it runs, so checks started together never share a
# range, and a range where anything else listens is passed over.
pick_port_base() {
  local lock_dir=${TMPDIR:-/tmp}/tq-check-ports base _
  mkdir -p "$lock_dir"
  for _ in $(seq 1 500); do
    base=$((10000 + RANDOM % 226 * 100))
    exec 9>"$lock_dir/$base.lock"
    if flock -n 9; then
      if ! ss -Htln "( sport >= :$base and sport < :$((base + 100)) )" | grep -q .; then
        port_base=$base
        return 0
      fi
      flock -u 9
    fi
    exec 9>&-
  done
  echo "FAIL: no free range of 100 ports between 10000 and 32700" >&2
  exit 1
}
pick_port_base
