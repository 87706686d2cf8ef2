#!/usr/bin/env bash
# The whole client's tour under Xvfb against the dev server, chapter after
# chapter, each leaving its numbered screenshots in a folder of SHOTS:
#   tour/         the chat, driven with xdotool as a user does (gui-chat-tour.sh)
#   tour-area/    contacts, groups and favourites (AreaTourFlowTest)
#   tour-client/  login, search, history, viewer, card, settings, capture,
#                 browser and logout (ClientTourFlowTest)
# Stops at the first chapter that fails. Prints the time taken.
#
#   gui-client-tour.sh DEVSERVER CLIENT FLOW_TESTS SHOTS
set -euo pipefail
cd "$(dirname "$0")/../.."
server=$1 client=$2 flows=$3 shots=$4
started=$(date +%s)
tests/e2e/gui-chat-tour.sh "$server" "$client" "$shots/tour"
tests/e2e/gui-flow-tour.sh "$flows" "$shots/tour-area" AreaTourFlowTest
tests/e2e/gui-flow-tour.sh "$flows" "$shots/tour-client" ClientTourFlowTest
echo "the client's tour took $(($(date +%s) - started)) s; screenshots in $(realpath "$shots")/tour*"
