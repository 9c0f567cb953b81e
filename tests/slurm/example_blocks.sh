#!/usr/bin/env bash
# The blocks examples/sohc_batch_array.sh chooses, for lists of 10, 95,
# 20,000 and 100,000 directories: the array it prints has at most 1,000
# tasks of at least 20 directories (fewer only in the last), every task
# takes some of the list and together they take all of it; a task takes the
# block size the printed line was made with. For the short lists the tasks
# are run for real (on directories that are not there, which fail at once)
# and their summaries joined: every directory in exactly one task.
#   tests/slurm/example_blocks.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
example=$(pwd)/examples/sohc_batch_array.sh
build=$(realpath "${1:?usage: example_blocks.sh BUILD_DIR}")
work=$(mktemp -d /tmp/sohc-blocks.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "example_blocks: $*" >&2
  exit 1
}
cd "$work"
mkdir fake
printf '#!/bin/sh\necho "$@"\n' >fake/sohc_batch
chmod +x fake/sohc_batch

for n in 10 95 20000 100000; do
  seq -f 'run %06g' 1 "$n" >"list$n"
  printed=$(bash "$example" "list$n")
  read -r directories tasks block < <(sed -n \
    's/^sohc_batch_array: \([0-9]*\) directories in \([0-9]*\) blocks\{0,1\} of \([0-9]*\);.*/\1 \2 \3/p' \
    <<<"$printed")
  [ "${directories:-}" = "$n" ] || fail "$n: the script counts ${directories:-nothing}: $printed"
  grep -qx "  sbatch --array=0-$((tasks - 1)) $example list$n" <<<"$printed" ||
    fail "$n: not the sbatch line of $tasks tasks: $printed"
  [ "$tasks" -le 1000 ] || fail "$n: $tasks tasks"
  [ "$block" -ge 20 ] || fail "$n: blocks of $block"
  # Every task takes some of the list, and together they take all of it.
  [ $(((tasks - 1) * block)) -lt "$n" ] && [ $((tasks * block)) -ge "$n" ] ||
    fail "$n: $tasks blocks of $block do not cover the list once"
  for task in 0 $((tasks - 1)); do
    ran=$(PATH="$work/fake:$PATH" SLURM_ARRAY_JOB_ID=1 SLURM_ARRAY_TASK_ID=$task \
      bash "$example" "list$n" | tail -n 1)
    grep -q -- "--from list$n --block $block:slurm " <<<"$ran" ||
      fail "$n: task $task does not take blocks of $block: $ran"
  done
  if [ "$n" -le 95 ]; then
    for task in $(seq 0 $((tasks - 1))); do
      SLURM_ARRAY_JOB_ID=1 SLURM_ARRAY_TASK_ID=$task SLURM_CPUS_PER_TASK=2 PATH="$build:$PATH" \
        bash "$example" "list$n" >/dev/null 2>&1 || [ $? -eq 1 ] || fail "$n: task $task"
    done
    "$build/sohc_batch" --join "list$n" summary_task_*.csv >joined.csv 2>join.log ||
      fail "$n: the tasks' summaries do not hold every directory once: $(cat join.log)"
    [ "$(grep -c '^"*run [0-9]*,2,' joined.csv)" -eq $((4 * n)) ] ||
      fail "$n: the joined summary does not hold every directory's failure"
    rm summary_task_*.csv
  fi
done
echo "example_blocks: lists of 10, 95, 20,000 and 100,000 directories, each in at most 1,000" \
  "tasks of at least 20, every directory in one task"
