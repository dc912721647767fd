#!/usr/bin/env bash
# The hung client test with the window-event hooks alone, the way the program
# runs on Windows: no polling beside the hooks (TARVO_ROZU_HOOKS_ONLY=1).
export TARVO_ROZU_HOOKS_ONLY=1
exec bash "$(dirname "$0")/hung_client_test.sh"
