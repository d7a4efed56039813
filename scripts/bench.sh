#!/usr/bin/env bash
# Every benchmark, in the optimised build: installs what the benchmarks need (the packages of
# setup.sh, and OpenCV, which only bench_projection_opencv uses, to compare with), builds the
# release preset and runs each bench_* program with repetitions, one after the other (never in
# parallel: they would measure each other). Results go to build/release/bench-results/, one
# console table and one JSON file per program.
#
#   scripts/bench.sh                      # everything, 3 repetitions
#   REPETITIONS=5 scripts/bench.sh frame  # only the programs whose name contains "frame"
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if ! dpkg-query -W -f='${Status}' libopencv-dev 2>/dev/null | grep -q "install ok installed"; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends libopencv-dev
fi
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-6}"
out=build/release/bench-results
mkdir -p "$out"
filter="${1:-}"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$out/load.txt"
for program in build/release/bench/*/bench_*; do
  name=$(basename "$program")
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  echo "== $name"
  "$program" --benchmark_repetitions="${REPETITIONS:-3}" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json | tee "$out/$name.txt"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/load.txt"
