#!/usr/bin/env bash
# Times each step of .ci/run in this clone: the three builds and their test
# runs apart, as wall time and CPU time (user + sys of every process the step
# waited for), with ccache's hits and misses for each build. Prints one
# tab-separated line per step and a total; the steps' own output goes to
# $CI_TIMES_LOG (ci-times.log in the clone).
#
#   CCACHE_DIR=$(mktemp -d) bash scripts/ci-times.sh          cold cache
#   CCACHE_DIR=<filled from another clone> bash scripts/ci-times.sh
#   taskset -c 0,1 bash scripts/ci-times.sh                    two cores
set -euo pipefail
cd "$(dirname "$0")/.."
log="${CI_TIMES_LOG:-$PWD/ci-times.log}"
: > "$log"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
TIMEFORMAT='%R %U %S'

total_wall=0 total_cpu=0
printf 'step\twall_s\tcpu_s\tuser_s\tsys_s\tccache_hits\tccache_misses\n'
step() {
  local name="$1" target="$2"
  ccache -z > /dev/null
  local t
  if ! t=$( { time make "$target" >> "$log" 2>&1; } 2>&1 ); then
    echo "ci-times: make $target failed; see $log" >&2
    exit 1
  fi
  read -r wall user sys <<< "$t"
  local stats hits misses
  stats=$(ccache --print-stats)
  hits=$(awk -F'\t' '$1=="direct_cache_hit"||$1=="preprocessed_cache_hit"{s+=$2} END{print s+0}' <<< "$stats")
  misses=$(awk -F'\t' '$1=="cache_miss"{print $2}' <<< "$stats")
  local cpu
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN{printf "%.2f", u + s}')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$wall" "$cpu" "$user" "$sys" "$hits" "$misses"
  total_wall=$(awk -v a="$total_wall" -v b="$wall" 'BEGIN{printf "%.2f", a + b}')
  total_cpu=$(awk -v a="$total_cpu" -v b="$cpu" 'BEGIN{printf "%.2f", a + b}')
}

step build build
step tests test
step sanitize-build build-sanitize
step sanitize-tests test-sanitize
step fuzz-build build-fuzz
step fuzz-smoke fuzz-smoke
printf 'ci-run\t%s\t%s\n' "$total_wall" "$total_cpu"
grep -E 'tests passed|tests failed out of' "$log" | sed 's/^/# /'
