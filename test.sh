#!/usr/bin/env bash
# Install what is missing, build, and run every test through CTest.
# Starts what the tests need (a private JACK server with the dummy driver) and
# stops it afterwards. Exits non-zero on any failure. Arguments go to ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
vantel_install_packages
vantel_build
source "$VANTEL_ROOT/scripts/services.sh"
vantel_start_services
trap vantel_stop_services EXIT
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$VANTEL_BUILD" --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
