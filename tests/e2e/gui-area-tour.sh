#!/usr/bin/env bash
# The tour of the contacts, groups and favourites areas: the client's flow
# fixture under Xvfb against the dev server through every window of those
# areas (the contacts tab's pages and search, the add-contact window, the
# member picker in each of its modes, the new group's chat, a group's
# member list and menu, its settings panel as owner and as member, the
# administration categories, the introduction and notice windows, the
# favourites tab with my documents and work documents), leaving a numbered
# screenshot of each stop in SHOTS. Prints the stops and the time taken.
#
#   gui-area-tour.sh FLOW_TESTS SHOTS
set -euo pipefail
cd "$(dirname "$0")/../.."
flows=$(realpath "$1") shots=$2
started=$(date +%s)
rm -f "$shots"/[0-9][0-9]-*.png
LSAN_OPTIONS=suppressions=$PWD/tests/lsan-system-libraries.supp \
  scripts/with-display-and-bus "$flows" --gtest_filter='AreaTourFlowTest.*' || {
  echo "the area tour failed; its screenshots so far are in $shots" >&2
  exit 1
}
echo "the area tour took $(($(date +%s) - started)) s; screenshots in $(realpath "$shots")"
