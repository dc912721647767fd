#!/usr/bin/env bash
# The bar that steps aside with the window-event hooks alone, the way the
# program runs on Windows: no polling of the window in front
# (TARVO_ROZU_HOOKS_ONLY=1).
export TARVO_ROZU_HOOKS_ONLY=1
exec bash "$(dirname "$0")/steps_aside_test.sh"
