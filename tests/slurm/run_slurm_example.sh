#!/usr/bin/env bash
# Runs examples/sohc_batch_array.sh for real, as a user runs an archive: a
# single-node Slurm cluster (slurmctld, slurmd and munged on their own key,
# socket, ports and state, all in a temporary directory, stopped at the end)
# takes the example as an array of 3 tasks over a list of 12 directories, in
# blocks of 5. One directory fails (its task's log names it), one task is
# stopped by SIGTERM as at its time limit; then the two tasks are submitted
# again. Passes when the tasks submitted again end with status 0 having run
# only what had not succeeded, every directory holds exactly what sohc_stats
# writes there, and the joined summaries hold every directory once, in the
# list's order.
#   tests/slurm/run_slurm_example.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$(pwd)
build=$(realpath "${1:?usage: run_slurm_example.sh BUILD_DIR}")

if [ "$(id -u)" -ne 0 ]; then
  echo "run_slurm_example: skipped: starting munged and slurmd needs root" >&2
  exit 0
fi

run=$(mktemp -d /tmp/sohc-slurm.XXXXXX)
chmod 755 "$run"
pids=()
stop_cluster() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  done
  rm -rf "$run"
}
trap stop_cluster EXIT
trap 'exit 1' INT TERM
fail() {
  echo "run_slurm_example: $*" >&2
  for log in "$run"/*.log "$run"/work/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# munged, as the munge user, on its own key and socket.
mkdir -p "$run/munge" "$run/state" "$run/spool"
chown munge: "$run/munge"
chmod 755 "$run/munge"  # munged wants its socket's directory open to all
runuser -u munge -- mungekey --create --keyfile "$run/munge/munge.key"
setpriv --reuid=munge --regid=munge --init-groups munged --socket "$run/munge/munge.socket" --key-file "$run/munge/munge.key" \
  --pid-file "$run/munge/munged.pid" --log-file "$run/munge/munged.log" \
  --seed-file "$run/munge/munged.seed" --foreground >"$run/munged.log" 2>&1 &
pids+=($!)

# The configuration, with this machine's CPUs and memory as slurmd sees them.
read -r cpus memory < <(slurmd -C | sed -n 's/.*CPUs=\([0-9]*\).*RealMemory=\([0-9]*\).*/\1 \2/p')
sed -e "s|@RUN@|$run|g" -e "s|@CPUS@|$cpus|" -e "s|@MEMORY@|$memory|" \
  -e "s|@CTLD_PORT@|16817|" -e "s|@SLURMD_PORT@|16818|" \
  tests/slurm/slurm.conf.in >"$run/slurm.conf"
export SLURM_CONF="$run/slurm.conf"

for _ in $(seq 50); do [ -S "$run/munge/munge.socket" ] && break; sleep 0.1; done
[ -S "$run/munge/munge.socket" ] || fail "munged did not start"
slurmctld -D -f "$SLURM_CONF" >"$run/slurmctld.out.log" 2>&1 &
pids+=($!)
slurmd -D -N sohc-node -f "$SLURM_CONF" >"$run/slurmd.out.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
  [ "$(sinfo -h -n sohc-node -o %T 2>/dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -n sohc-node -o %T 2>/dev/null)" = idle ] || fail "the node did not become idle"

# Twelve directories holding the sample dataset, and one more that sohc_stats
# runs in alone, to give the bytes each must hold. In the first submission
# "run 07" has no dataset (it fails) and "run 12" a named pipe (it hangs).
work="$run/work"
mkdir -p "$work/reference/data"
"$build/make_sample_dataset" "$work/reference/sohc_all.nc"
(cd "$work/reference" && "$build/sohc_stats")
: >"$work/directories.txt"
for k in $(seq -w 1 12); do
  mkdir -p "$work/run $k/data"
  case $k in
    07) ;;
    12) mkfifo "$work/run $k/sohc_all.nc" ;;
    *) cp "$work/reference/sohc_all.nc" "$work/run $k/" ;;
  esac
  echo "run $k" >>"$work/directories.txt"
done
cd "$work"
export PATH="$build:$PATH" SOHC_BATCH_BLOCK=5  # three tasks: runs 01-05, 06-10, 11-12

job_state() {  # job id: the states of its tasks, one a line
  squeue -h -j "$1" -o %T 2>/dev/null || true
}

# 1. The array: task 1 fails on run 07, task 2 hangs on run 12 and is
#    stopped as Slurm stops a task at its time limit, once run 11 is done.
job=$(sbatch --parsable --array=0-2 "$source/examples/sohc_batch_array.sh" directories.txt)
job=${job%%;*}
for _ in $(seq 600); do
  [ "$(stat -c %s "run 11/data/sohc_all_statistics.dat" 2>/dev/null || echo 0)" -eq 340 ] && break
  sleep 0.1
done
sleep 0.5
scancel --signal=TERM --batch "${job}_2" || fail "cannot signal task 2"
for _ in $(seq 600); do
  [ -z "$(job_state "$job")" ] && break
  sleep 0.1
done
[ -z "$(job_state "$job")" ] || fail "the first array did not end"
grep -q '^sohc_batch: run 07: status 3: ncopen: filename "sohc_all.nc": No such file or directory$' \
  "sohc_batch_${job}_1.log" || fail "task 1's log does not name run 07's failure"
grep -q '^sohc_batch: interrupted by SIGTERM: ' "sohc_batch_${job}_2.log" ||
  fail "task 2 was not stopped by SIGTERM"
[ "$(grep -c '^run 11,0,' summary_task_00002.csv)" -eq 4 ] ||
  fail "task 2's summary does not keep run 11"
grep -q '^run 12,' summary_task_00002.csv && fail "task 2's summary has the run it did not end"
touch -d '2000-01-01' "run 01/fort.91" "run 06/fort.91" "run 11/fort.91"

# 2. The datasets of runs 07 and 12 put right, tasks 1 and 2 submitted
#    again, alone: each takes its block, and runs only what did not succeed.
cp "$work/reference/sohc_all.nc" "run 07/"
rm "run 12/sohc_all.nc"
cp "$work/reference/sohc_all.nc" "run 12/"
status=0
sbatch --wait --quiet --array=1,2 "$source/examples/sohc_batch_array.sh" directories.txt ||
  status=$?
[ "$status" -eq 0 ] || fail "the tasks submitted again ended with status $status"
for kept in "run 06" "run 11"; do
  [ "$(stat -c %Y "$kept/fort.91")" = "$(date -d 2000-01-01 +%s)" ] ||
    fail "$kept was run again"
done

shopt -s nullglob
summaries=(summary_task_*.csv)
[ "${summaries[*]}" = "summary_task_00000.csv summary_task_00001.csv summary_task_00002.csv" ] ||
  fail "expected the three tasks' summaries, found ${summaries[*]}"
awk 'FNR > 1 || NR == 1' summary_task_*.csv >summary.csv
head -n 1 summary.csv | grep -q '^directory,status,diagnostic,field,' ||
  fail "the joined summary has no header"
expected_order=$(for k in $(seq -w 1 12); do for _ in 1 2 3 4; do echo "run $k,0"; done; done)
[ "$(tail -n +2 summary.csv | cut -d, -f1,2)" = "$expected_order" ] ||
  fail "the joined summary is not every directory, succeeded, in the list's order"
for k in $(seq -w 1 12); do
  for file in fort.91 fort.92 fort.93 fort.94 data/sohc_all_statistics.dat; do
    cmp -s "reference/$file" "run $k/$file" || fail "run $k/$file differs from sohc_stats's"
  done
done
echo "run_slurm_example: an array of 3 tasks over 12 directories, a failure named, a task" \
  "stopped and two submitted again: each directory done once and exactly as sohc_stats does"
