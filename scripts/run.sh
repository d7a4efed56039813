#!/usr/bin/env bash
# The main job: set up, build, and run the headless demo level. Extra arguments go to `lurk`
# in place of `demo`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target lurk
if [ $# -eq 0 ]; then set -- demo; fi
exec build/release/apps/lurk/lurk "$@"
