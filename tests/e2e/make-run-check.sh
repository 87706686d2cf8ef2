#!/usr/bin/env bash
# `make run` builds the dev server and the client, `make try-login` the dev
# server alone, never every target (benchmarks included): reads the build
# steps `make -n` would run.
set -euo pipefail
cd "$(dirname "$0")/../.."
plan=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -n --no-print-directory run try-login)
builds=$(grep -E '^cmake --build' <<<"$plan" || true)
if [ -z "$builds" ]; then
  echo "make run has no build step:"; echo "$plan"; exit 1
fi
if grep -vE -- '--target tuqora-devserver( tuqora)?( |>|$)' <<<"$builds"; then
  echo "make run builds more than the dev server and the client (above)"; exit 1
fi
echo "make run builds only the dev server and the client"
