#!/usr/bin/env bash
# The live test with the window-event hooks alone, the way the program runs on
# Windows: no polling beside the hooks (TARVO_ROZU_HOOKS_ONLY=1).
export TARVO_ROZU_HOOKS_ONLY=1
exec bash "$(dirname "$0")/live_test.sh"
