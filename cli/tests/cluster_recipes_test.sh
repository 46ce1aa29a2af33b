#!/usr/bin/env bash
# The recipes of docs/tool.md that convert an archive on several machines,
# run as written on this machine: GNU parallel's command with --sshlogin :
# (this machine), and the Slurm script as the tasks of its array, one after
# another. Every field file must become its picture exactly once, the field
# files stay, and a file that fails makes the run fail.
#   cluster_recipes_test.sh TOOL_DIR SOURCE_DIR
set -euo pipefail
tool_dir="$(cd "$1" && pwd)" source="$(cd "$2" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/morvel-cluster.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export PATH="$tool_dir:$PATH" HOME="$work"
mkdir -p "$work/.parallel" && touch "$work/.parallel/will-cite"  # GNU parallel's notice, answered
block() { "$source/scripts/doc-block.py" "$source/docs/tool.md" "### An archive on several machines" sh "$1"; }
cd "$work"

make_archive() {
  rm -rf archive && mkdir -p archive/tape1 "archive/tape 2/a"
  for f in archive/tape1/f1 archive/tape1/f2 "archive/tape 2/f3" "archive/tape 2/a/f4" archive/f5; do
    cp "$source/samples/seeding_720x576.field" "$f.field"
  done
}
check_archive() {
  local what="$1" count=0
  while IFS= read -r -d '' field; do
    cmp -s "${field%.field}.png" "$work/expected.png" || { echo "FAILED: $what: no picture for $field" >&2; exit 1; }
    count=$((count + 1))
  done < <(find archive -name '*.field' -print0)
  [ "$count" -eq 5 ] || { echo "FAILED: $what: $count field files left, not 5" >&2; exit 1; }
  [ "$(find archive -name '*.png' | wc -l)" -eq 5 ] || { echo "FAILED: $what: pictures besides the field files'" >&2; exit 1; }
}
morvel decode -q "$source/samples/seeding_720x576.field" -o expected.png

# GNU parallel, with this machine in place of the list.
block 0 | sed 's/^machines=.*/machines=:/' >parallel.sh
make_archive
bash -euo pipefail parallel.sh
check_archive "GNU parallel"
printf 'not a field' >"archive/tape1/broken.field"
if bash -euo pipefail parallel.sh 2>/dev/null; then echo "FAILED: GNU parallel: a broken field file went unreported" >&2; exit 1; fi

# The Slurm array: three tasks, as sbatch --array=4-6 would number them.
block 1 >convert.sbatch
make_archive
for task in 4 5 6; do
  SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_MIN=4 SLURM_ARRAY_TASK_COUNT=3 SLURM_CPUS_PER_TASK=2 bash convert.sbatch archive
done
check_archive "the Slurm array"
printf 'not a field' >"archive/tape1/broken.field"
failed=0
for task in 0 1 2; do
  SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_COUNT=3 bash convert.sbatch archive 2>/dev/null || failed=$((failed + 1))
done
[ "$failed" -eq 1 ] || { echo "FAILED: the Slurm array: $failed tasks failed for one broken file, not 1" >&2; exit 1; }
echo "GNU parallel and the Slurm array on this machine: passed"
