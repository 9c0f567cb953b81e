#!/bin/bash
# A Slurm job array over one list of directories (one a line): each array
# task runs its share of the list with sohc_batch and writes its own
# summary. Submit it from the directory the list's names are relative to:
#
#   sbatch --array=0-9 examples/sohc_batch_array.sh directories.txt
#
# and when all tasks have ended, join their summaries (one header row):
#
#   awk 'FNR > 1 || NR == 1' summary_task_*.csv > summary.csv
#
# The job's status is that of its worst task: 0 when every directory of
# every share succeeded, 1 when any failed (the summaries say which).
#SBATCH --job-name=sohc_batch
#SBATCH --cpus-per-task=2
#SBATCH --output=sohc_batch_%A_%a.log
set -euo pipefail
list=${1:?usage: sbatch --array=0-N sohc_batch_array.sh LIST}

# As many directories at once as the task has CPUs; a dataset that hangs
# is given up after ten minutes.
exec sohc_batch --from "$list" --shard slurm -j "${SLURM_CPUS_PER_TASK:-1}" --timeout 600 \
  --summary "summary_task_${SLURM_ARRAY_TASK_ID}.csv"
