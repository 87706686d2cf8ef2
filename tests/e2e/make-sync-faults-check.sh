#!/usr/bin/env bash
# `make sync-faults` tells its seed and hands that one seed to both suites,
# so that a failing run can be replayed: reads the steps `make -n` would run.
set -euo pipefail
cd "$(dirname "$0")/../.."
plan=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u SEED make -n --no-print-directory sync-faults)
told=$(grep -oE 'SEED=[0-9]+ \(replay' <<<"$plan" | head -1 | grep -oE '[0-9]+' || true)
if [ -z "$told" ]; then
  echo "make sync-faults does not print its seed:"; echo "$plan"; exit 1
fi
if ! grep -q "TQ_SYNC_FAULT_SEED=$told " <<<"$plan"; then
  echo "the suites do not run with the printed seed $told:"; echo "$plan"; exit 1
fi
replay=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -n --no-print-directory sync-faults SEED=4242)
if ! grep -q "TQ_SYNC_FAULT_SEED=4242 " <<<"$replay" || ! grep -q "SEED=4242 (replay" <<<"$replay"; then
  echo "SEED= does not replay a seed:"; echo "$replay"; exit 1
fi
echo "make sync-faults prints its seed $told and SEED= replays one"
