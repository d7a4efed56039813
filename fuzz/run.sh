#!/usr/bin/env bash
# Builds the libFuzzer targets (the "fuzz" preset: clang, AddressSanitizer + UBSan) and runs
# each for a given time, with its seed corpus taken from content/.
#
#   fuzz/run.sh SECONDS [TARGET...]     targets: scene_file animator_controller png (default: all)
#   WORKERS=2 fuzz/run.sh 3600 png      processes per target (default 1)
#   RUN=b WORKERS=2 fuzz/run.sh 600 png  a second run beside a first one: its own log names
#
# A crash, a sanitizer report, a hang (-timeout) or an allocation over the budget
# (-malloc_limit_mb) stops that worker and leaves the input in build/fuzz/artifacts/TARGET/;
# make it a regular test. Each worker's log is build/fuzz/logs/TARGET-[RUN]N.log; the inputs run
# are summed at the end from libFuzzer's final statistics.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene_file animator_controller png)
workers=${WORKERS:-1}
run=${RUN:-}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${BUILD_JOBS:-4}" >/dev/null

out=build/fuzz
seeds() {
  case $1 in
    scene_file) ls content/scenes/*.json tests/content/scenes/*.json | grep -v '/scenes.json$' ;;
    animator_controller) ls content/animators/*.json ;;
    png) ls content/textures/*.png ;;
    *) echo "unknown target $1" >&2; exit 2 ;;
  esac
}
# Over the PNG pixel budget (64 MiB as RGBA32) with room for libpng's own buffers; the scene
# target loads real content and runs a world, which needs more.
limit() { case $1 in png) echo 160 ;; *) echo 512 ;; esac; }

pids=()
for target in "${targets[@]}"; do
  corpus=$out/corpus/$target
  mkdir -p "$corpus" "$out/artifacts/$target" "$out/logs"
  seeds "$target" | xargs -I{} cp -n {} "$corpus/"
  for ((n = 0; n < workers; n++)); do
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$out/fuzz/fuzz_$target" "$corpus" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -malloc_limit_mb="$(limit "$target")" -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$target/" >"$out/logs/$target-$run$n.log" 2>&1 &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for target in "${targets[@]}"; do
  runs=$(cat "$out"/logs/"$target-$run"[0-9]*.log | sed -n 's/^stat::number_of_executed_units: //p' |
         awk '{s += $1} END {print s + 0}')
  found=$(ls "$out/artifacts/$target" | wc -l)
  echo "$target: $runs inputs in ${seconds}s x $workers worker(s), $found finding(s)"
done
exit $status
