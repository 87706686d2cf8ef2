#!/usr/bin/env bash
# A tour through the client's flow fixture under Xvfb against the dev
# server: the flow test TEST walks through its windows and leaves a numbered
# screenshot of each stop in SHOTS (the folder the test's flow shoots into).
# Prints the time taken.
#
#   gui-flow-tour.sh FLOW_TESTS SHOTS TEST
#
# The tours: AreaTourFlowTest (the contacts tab's pages and search, the
# add-contact window, the member picker in each of its modes, a group's
# windows as owner and as member, the favourites tab with its documents)
# and ClientTourFlowTest (login, the search popup, the chat history, the
# picture viewer, the card popup, settings, screen capture, the browser,
# logout).
set -euo pipefail
cd "$(dirname "$0")/../.."
flows=$(realpath "$1") shots=$2 test=$3
started=$(date +%s)
rm -f "$shots"/[0-9][0-9]-*.png
LSAN_OPTIONS=suppressions=$PWD/tests/lsan-system-libraries.supp \
  scripts/lsan-tracer-retry scripts/with-display-and-bus "$flows" --gtest_filter="$test.*" || {
  echo "$test failed; its screenshots so far are in $shots" >&2
  exit 1
}
echo "$test took $(($(date +%s) - started)) s; screenshots in $(realpath "$shots")"
