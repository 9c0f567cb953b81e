#!/bin/bash
# A Slurm job array over one list of directories (one a line, named relative
# to the directory the job is submitted from): each array task runs one
# block of the list with sohc_batch and writes its own summary. Task I runs
# the directories at places I*BLOCK to I*BLOCK+BLOCK-1 (from 0), whatever
# other tasks the array holds; so the array needs one task per block.
#
# 1. Run the script outside Slurm to learn the array to submit:
#
#      bash sohc_batch_array.sh directories.txt
#      sohc_batch_array: 95 directories in 5 blocks of 20; submit them with
#        sbatch --array=0-4 sohc_batch_array.sh directories.txt
#
#    The block is derived from the list's length alone, so that it stays
#    the same for one list: at least 20 directories a task, and no more than
#    1,000 tasks (Slurm's default MaxArraySize of 1001 refuses larger
#    arrays): 100,000 directories make 1,000 tasks of 100. SOHC_BATCH_BLOCK
#    sets another; keep it set (sbatch passes it on) for every submission
#    over the list: a block is a place in the list, and another size makes
#    other blocks. A task's summary records its list and block, and a task
#    submitted with another list or block size refuses to resume from it.
#
# 2. Each task names the directories that fail in its log
#    (sohc_batch_<job>_<task>.log, appended to on every attempt, each
#    beginning with a line saying which) and ends with status 1 when any
#    did. Find the tasks to put right (sacct needs Slurm's accounting; the
#    logs always tell):
#
#      sacct -j JOBID -X --state=FAILED,TIMEOUT,CANCELLED,NODE_FAIL,OUT_OF_MEMORY -o JobID,State,ExitCode
#      grep -h '^sohc_batch: .*: \(status\|signal\|timed out\)' sohc_batch_JOBID_*.log
#      grep -l '^sohc_batch: interrupted by' sohc_batch_JOBID_*.log
#
# 3. Submit such tasks again, alone, on the same list: each takes the same
#    block, runs only what did not succeed (and what changed since) and
#    rewrites its summary:
#
#      sbatch --array=1,3 sohc_batch_array.sh directories.txt
#
# 4. When all tasks have ended, join the summaries in the list's order,
#    every directory once (a directory no summary holds, or two, is named
#    and the status is 1):
#
#      sohc_batch --join directories.txt --summary summary.csv summary_task_*.csv
#
# What Slurm does at a task's time limit: with --signal below, Slurm sends
# SIGTERM to sohc_batch two minutes before the limit (it may send it up to a
# minute earlier still). sohc_batch ends the runs under way, writes its
# summary (each directory it did not run marked "not run", the first few
# named in the log's last line) and exits with 143: the task ends FAILED,
# ExitCode 143:0. Without --signal, Slurm sends SIGTERM at the limit itself
# and SIGKILL KillWait seconds later (30 by default): TIMEOUT. Either way
# the task is not requeued: submit it again (step 3) and it goes on where
# it stopped. --requeue only covers a node that fails and a task that is
# preempted (and scontrol requeue): Slurm then starts the task again, and
# it goes on the same way.
#
# sbatch passes the submitting shell's environment on: sohc_batch must be on
# its PATH (after an install into a prefix, that prefix's bin).
#SBATCH --job-name=sohc_batch
#SBATCH --cpus-per-task=2
#SBATCH --output=sohc_batch_%A_%a.log
#SBATCH --open-mode=append
# A directory like the sample takes about 0.1 s and 30 MB (and a damaged one
# up to the reader's bounds, 180 s of CPU time and 4 GiB): 30 minutes and
# 2 GB leave a wide margin for a block of up to 100; many sites require both.
#SBATCH --time=00:30:00
#SBATCH --mem=2G
#SBATCH --signal=B:TERM@120
#SBATCH --requeue
set -euo pipefail
list=${1:?usage: bash sohc_batch_array.sh LIST (to learn the array), sbatch --array=IDS sohc_batch_array.sh LIST}
most_tasks=1000
least_block=20

# The directories the list names, counted as sohc_batch counts them: lines
# that hold something once a carriage return before the line feed is
# dropped.
directories=$(awk '{ sub(/\r$/, "") } length($0) > 0 { n++ } END { print n + 0 }' "$list")
block=$(( (directories + most_tasks - 1) / most_tasks ))
block=${SOHC_BATCH_BLOCK:-$(( block > least_block ? block : least_block ))}
if ! [[ $block =~ ^[1-9][0-9]{0,6}$ ]]; then
  echo "sohc_batch_array: SOHC_BATCH_BLOCK: expected directories a task, 1 or more: $block" >&2
  exit 2
fi
tasks=$(( (directories + block - 1) / block ))

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  if [ "$tasks" -eq 0 ]; then
    echo "sohc_batch_array: $list names no directory" >&2
    exit 1
  fi
  blocks=$([ "$tasks" -eq 1 ] && echo block || echo blocks)
  echo "sohc_batch_array: $directories directories in $tasks $blocks of $block; submit them with"
  printf '  %ssbatch --array=0-%d %q %q\n' "${SOHC_BATCH_BLOCK:+SOHC_BATCH_BLOCK=$block }" \
    $((tasks - 1)) "$0" "$list"
  if [ "$tasks" -gt "$most_tasks" ]; then
    echo "sohc_batch_array: more than $most_tasks tasks; Slurm refuses an array beyond" \
      "its MaxArraySize (1001 unless the site set another: scontrol show config)" >&2
  fi
  exit 0
fi

echo "sohc_batch_array: job ${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}," \
  "attempt $(( ${SLURM_RESTART_COUNT:-0} + 1 )), on ${SLURMD_NODENAME:-this node}," \
  "$(date -u +%Y-%m-%dT%H:%M:%SZ): block $SLURM_ARRAY_TASK_ID of $block directories"
summary=$(printf 'summary_task_%05d.csv' "$SLURM_ARRAY_TASK_ID")

# As many directories at once as the task has CPUs; a dataset that hangs
# is given up after ten minutes.
exec sohc_batch --from "$list" --block "$block:slurm" -j "${SLURM_CPUS_PER_TASK:-1}" \
  --timeout 600 --summary "$summary" --resume
