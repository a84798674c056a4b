#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each one for a
# bounded time over its seed corpus. The working corpus is a copy in the
# build folder, so the repository's corpus only grows by what is committed.
# Fails when any target reports a crash, a leak, a timeout or running out
# of memory; the input that did it is kept in the target's artifacts folder.
#
#   bash scripts/fuzz.sh                 every target, FUZZ_SECONDS (300) each
#   bash scripts/fuzz.sh --smoke         every target, 20 s each
#   bash scripts/fuzz.sh --time 60 host_line doc_cache
#   bash scripts/fuzz.sh --build-only    build them, run nothing
#
# Environment: FUZZ_BUILD_DIR (build-fuzz), FUZZ_SECONDS, FUZZ_PARALLEL
# (targets run at once) and FUZZ_BUILD_JOBS (both the cores this process
# may use), UNITY_FLAGS (-DCMAKE_UNITY_BUILD=ON; empty builds file by
# file), CLANG_VERSION (14).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-300}"
parallel="${FUZZ_PARALLEL:-$(nproc)}"
build_jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
clang_version="${CLANG_VERSION:-14}"
wanted=()
build_only=0

while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) seconds=20 ;;
    --build-only) build_only=1 ;;
    --time) seconds="$2"; shift ;;
    --parallel) parallel="$2"; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) wanted+=("$1") ;;
  esac
  shift
done

cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER="clang-$clang_version" -DCMAKE_CXX_COMPILER="clang++-$clang_version" \
  -DBRELTO_BUILD_FUZZ=ON -DBRELTO_BUILD_TESTS=OFF ${UNITY_FLAGS--DCMAKE_UNITY_BUILD=ON} > /dev/null
nice cmake --build "$build_dir" --target brelto_fuzz_all -j "$build_jobs"
if [ "$build_only" -eq 1 ]; then exit 0; fi

manifest="$build_dir/fuzz/targets.tsv"
work="$build_dir/fuzz-work"
symbolizer="$(command -v "llvm-symbolizer-$clang_version" || command -v llvm-symbolizer || true)"
if [ -z "$symbolizer" ] && [ -x "/usr/lib/llvm-$clang_version/bin/llvm-symbolizer" ]; then
  symbolizer="/usr/lib/llvm-$clang_version/bin/llvm-symbolizer"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
if [ -n "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"
fi

# run_target NAME BINARY SEEDS DICT MAX_LEN: one bounded run; its log is
# $work/NAME/fuzz.log, a crashing input lands in $work/NAME/artifacts/.
run_target() {
  local name="$1" binary="$2" seeds="$3" dict="$4" max_len="$5"
  local dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  if [ -d "$seeds" ]; then cp -n "$seeds"/* "$dir/corpus/" 2>/dev/null || true; fi
  local args=(-max_len="$max_len" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
              -print_final_stats=1 -artifact_prefix="$dir/artifacts/")
  if [ "$dict" != "-" ]; then args+=(-dict="$dict"); fi
  local status=0
  nice -n 10 "$binary" "${args[@]}" "$dir/corpus" > "$dir/fuzz.log" 2>&1 || status=$?
  local runs
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/fuzz.log" | tail -1)"
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $name ok (${runs:-?} runs in ${seconds}s)"
  else
    echo "fuzz: $name FAILED (exit $status); see $dir/fuzz.log and $dir/artifacts/" >&2
    grep -m 5 -E "ERROR: |runtime error:|fuzz check failed|Test unit written" "$dir/fuzz.log" >&2 || true
  fi
  return "$status"
}

for name in "${wanted[@]}"; do
  if ! cut -f1 "$manifest" | grep -qx -- "$name"; then
    echo "fuzz.sh: no fuzz target named $name (see $manifest)" >&2
    exit 2
  fi
done

failed=0
running=0
while IFS=$'\t' read -r name binary seeds dict max_len; do
  [ -n "$name" ] || continue
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " =~ " $name " ]]; then continue; fi
  run_target "$name" "$binary" "$seeds" "$dict" "$max_len" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done < "$manifest"
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

if [ "$failed" -ne 0 ]; then
  echo "fuzz: a target failed" >&2
  exit 1
fi
echo "fuzz: every target ran clean"
