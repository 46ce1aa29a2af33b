#!/usr/bin/env bash
# Runs every fuzz target in a build folder for a few seconds from its seed corpus.
set -euo pipefail
dir="$1"
seconds="${2:-20}"
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0
for target in "$dir"/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work="$dir/corpus-${name#fuzz_}"
  mkdir -p "$work"
  args=("$work")
  [ -d "$corpus" ] && args+=("$corpus")
  echo "--- $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=0 "${args[@]}" >"$dir/$name.log" 2>&1; then
    tail -40 "$dir/$name.log"
    status=1
  fi
done
exit $status
