#!/usr/bin/env bash
# Install what is missing, build, and start Vantel. Arguments go to the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
vantel_install_packages
vantel_build
for program in vantel awe32d; do
  if [[ -x $VANTEL_BUILD/bin/$program ]]; then
    exec "$VANTEL_BUILD/bin/$program" "$@"
  fi
done
echo "vantel: no runnable program has been built yet" >&2
exit 1
