#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, processor, integration with the built bundle, validator).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup-deps.sh"

BUILD="$ROOT/build"
configure_and_build "$BUILD" RelWithDebInfo

run_ctest() {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"
    else
        ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"
    fi
}
run_ctest
