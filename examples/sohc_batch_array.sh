#!/bin/bash
# A Slurm job array over one list of directories (one a line, named relative
# to the directory the job is submitted from): each array task runs one
# block of the list with sohc_batch and writes its own summary. Task I runs
# the directories at places I*BLOCK to I*BLOCK+BLOCK-1 (from 0), whatever
# other tasks the array holds; so the array needs one task per block:
#
#   n=$(grep -c . directories.txt)          # 95 directories, say
#   sbatch --array=0-$(( (n + 19) / 20 - 1 )) examples/sohc_batch_array.sh directories.txt
#
# (for blocks of 20: tasks 0-4). Each task names the directories that fail
# in its log (sohc_batch_<job>_<task>.log) and ends with status 1 when any
# did. Run such tasks again, alone, on the same list: each takes the same
# block, runs only what did not succeed (and what changed since) and
# rewrites its summary:
#
#   sbatch --array=1,3 examples/sohc_batch_array.sh directories.txt
#
# A task stopped at its time limit (Slurm signals it two minutes before) or
# preempted writes the summary of what it ran; submitted again or requeued,
# it goes on from there. When all tasks have ended, join the summaries: the
# names sort in task order, which is the list's order.
#
#   awk 'FNR > 1 || NR == 1' summary_task_*.csv > summary.csv
#
# The job's status is that of its worst task. Keep BLOCK as it is between
# submissions over one list: a block is a place in the list, and another
# size makes other blocks.
#SBATCH --job-name=sohc_batch
#SBATCH --cpus-per-task=2
#SBATCH --output=sohc_batch_%A_%a.log
# A directory like the sample takes about 0.1 s and 30 MB (and a damaged one
# up to the reader's bounds, 180 s of CPU time and 4 GiB): 30 minutes and
# 2 GB leave a wide margin for a block of 20; many sites require both.
#SBATCH --time=00:30:00
#SBATCH --mem=2G
# SIGTERM to sohc_batch two minutes before the time limit: it ends the runs
# under way and writes its summary; requeued, the task resumes.
#SBATCH --signal=B:TERM@120
#SBATCH --requeue
set -euo pipefail
list=${1:?usage: sbatch --array=IDS sohc_batch_array.sh LIST}
block=${SOHC_BATCH_BLOCK:-20}
summary=$(printf 'summary_task_%05d.csv' "$SLURM_ARRAY_TASK_ID")

# As many directories at once as the task has CPUs; a dataset that hangs
# is given up after ten minutes.
exec sohc_batch --from "$list" --block "$block:slurm" -j "${SLURM_CPUS_PER_TASK:-1}" \
  --timeout 600 --summary "$summary" --resume
