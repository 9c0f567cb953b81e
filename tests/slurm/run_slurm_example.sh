#!/usr/bin/env bash
# Runs examples/sohc_batch_array.sh for real, as a user runs an archive, on
# a Slurm cluster of three nodes on this machine (slurmctld, three slurmd
# and munged on their own key, socket, ports and state, all in a temporary
# directory, each stopped by its PID at the end). The example, run outside
# Slurm, gives the array to submit: 3 tasks over a list of 12 directories
# in blocks of 5, which run at once on the three nodes. One directory fails
# (its task's log names it); one task hangs, and with its time limit cut
# to a minute Slurm stops it as at a time limit: its summary marks what it
# did not run, and the summaries joined still hold every directory once.
# The task submitted with another block size refuses to resume; submitted
# again as it was, with the datasets put right, two tasks run only what
# had not succeeded. Passes when every directory holds exactly what
# sohc_stats writes there, and the summaries joined with --join hold every
# directory once, succeeded, in the list's order.
#   tests/slurm/run_slurm_example.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$(pwd)
build=$(realpath "${1:?usage: run_slurm_example.sh BUILD_DIR}")
nodes=(sohc-node1 sohc-node2 sohc-node3)

if [ "$(id -u)" -ne 0 ]; then
  echo "run_slurm_example: skipped: starting munged and slurmd needs root" >&2
  exit 0
fi

run=$(mktemp -d /tmp/sohc-slurm.XXXXXX)
chmod 755 "$run"
pids=()
stop_cluster() {
  local pid
  # No task outlives the cluster: each slurmstepd ends with its task.
  [ -n "${SLURM_CONF:-}" ] && scancel --quiet --user=root 2>/dev/null || true
  for _ in $(seq 100); do
    [ -z "$(squeue -h 2>/dev/null)" ] && break
    sleep 0.1
  done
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

# Ports no socket on this machine uses when the cluster starts, so that a
# second test cluster or any service beside it is no obstacle: consecutive
# ones from a random place below the kernel's range for outgoing
# connections, which none of them can then be taken for.
free_ports() {  # count: that many ports, one a line
  local count=$1 low used port found=0
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range
  used=" $(for table in /proc/net/tcp /proc/net/tcp6; do
    [ -r "$table" ] || continue
    while read -r _ local _; do
      [ "$local" = local_address ] || echo $((16#${local##*:}))
    done <"$table"
  done | sort -un | tr '\n' ' ')"
  port=$((10000 + RANDOM % (low - 10000 - 1000)))
  while [ "$found" -lt "$count" ] && [ "$port" -lt "$low" ]; do
    if [[ $used != *" $port "* ]]; then
      echo "$port"
      found=$((found + 1))
    fi
    port=$((port + 1))
  done
  [ "$found" -eq "$count" ] || fail "no $count free ports below $low"
}
mapfile -t ports < <(free_ports 4)
[ ${#ports[@]} -eq 4 ] || fail "no four free ports"

# The configuration: three nodes, each with the CPUs and memory a task of
# the example asks for, whatever this machine has, so that each task takes a
# node of its own on 2 cores as on 64; each slurmd on a port of its own.
example_asks() {  # sbatch option: its value in the example's #SBATCH lines
  sed -n "s/^#SBATCH --$1=\([^ ]*\)\$/\1/p" examples/sohc_batch_array.sh
}
cpus=$(example_asks cpus-per-task)
memory=$(example_asks mem)
case $memory in
  *G) memory=$((${memory%G} * 1024)) ;;
  *M) memory=${memory%M} ;;
esac
[[ $cpus =~ ^[0-9]+$ && $memory =~ ^[0-9]+$ ]] ||
  fail "examples/sohc_batch_array.sh asks for no --cpus-per-task and --mem in G or M"
sed -e "s|@RUN@|$run|g" -e "s|@CPUS@|$cpus|g" -e "s|@MEMORY@|$memory|g" \
  -e "s|@CTLD_PORT@|${ports[0]}|" -e "s|@SLURMD_PORT_1@|${ports[1]}|" \
  -e "s|@SLURMD_PORT_2@|${ports[2]}|" -e "s|@SLURMD_PORT_3@|${ports[3]}|" \
  tests/slurm/slurm.conf.in >"$run/slurm.conf"
export SLURM_CONF="$run/slurm.conf"

for _ in $(seq 50); do [ -S "$run/munge/munge.socket" ] && break; sleep 0.1; done
[ -S "$run/munge/munge.socket" ] || fail "munged did not start"
slurmctld -D -f "$SLURM_CONF" >"$run/slurmctld.out.log" 2>&1 &
pids+=($!)
for node in "${nodes[@]}"; do
  slurmd -D -N "$node" -f "$SLURM_CONF" >"$run/slurmd.$node.out.log" 2>&1 &
  pids+=($!)
done
idle_nodes() {
  sinfo -h -N -t idle -o %N 2>/dev/null | sort -u | wc -l
}
for _ in $(seq 300); do
  [ "$(idle_nodes)" -eq 3 ] && break
  sleep 0.1
done
[ "$(idle_nodes)" -eq 3 ] || fail "the three nodes did not become idle"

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
wait_for_end() {  # job id, what it is
  for _ in $(seq 900); do
    [ -z "$(job_state "$1")" ] && return 0
    sleep 0.1
  done
  fail "$2 did not end"
}

# 1. The example, run outside Slurm, says what to submit.
printed=$(bash "$source/examples/sohc_batch_array.sh" directories.txt)
array=$(sed -n 's/^  SOHC_BATCH_BLOCK=5 sbatch --array=\([0-9-]*\) .*/\1/p' <<<"$printed")
[ "$array" = 0-2 ] || fail "the example does not print the array of three tasks: $printed"

# 2. The array, held until all three tasks are queued so that they start
#    together, one on each node (each takes all of a node's CPUs). Task 1
#    fails on run 07; task 2 hangs on run 12 once run 11 is done.
job=$(sbatch --parsable --hold --array="$array" "$source/examples/sohc_batch_array.sh" directories.txt)
job=${job%%;*}
scontrol release "$job"
for _ in $(seq 600); do
  [ "$(stat -c %s "run 11/data/sohc_all_statistics.dat" 2>/dev/null || echo 0)" -eq 340 ] && break
  sleep 0.1
done
for task in 0 1 2; do
  grep -o "on sohc-node[0-9]" "sohc_batch_${job}_$task.log" 2>/dev/null || true
done | sort -u >nodes_used
[ "$(wc -l <nodes_used)" -eq 3 ] || fail "the tasks did not run on three nodes: $(cat nodes_used)"
# Task 2's time limit cut to a minute: Slurm sends the early SIGTERM the
# example asks for (two minutes before the limit) at its next check.
scontrol update JobId="${job}_2" TimeLimit=1 || fail "cannot cut task 2's time limit"
wait_for_end "$job" "the first array"
grep -q '^sohc_batch: run 07: status 3: ncopen: filename "sohc_all.nc": No such file or directory$' \
  "sohc_batch_${job}_1.log" || fail "task 1's log does not name run 07's failure"
grep -q '^sohc_batch: interrupted by SIGTERM: 2 directories: 1 succeeded, 0 failed, 1 not run (run 12), ' \
  "sohc_batch_${job}_2.log" || fail "task 2 was not stopped by SIGTERM with run 12 named"
scontrol show job "${job}_2" | grep -q 'JobState=FAILED .*' ||
  fail "task 2 did not end FAILED: $(scontrol show job "${job}_2" | grep JobState)"
[ "$(grep -c '^run 11,0,' summary_task_00002.csv)" -eq 4 ] ||
  fail "task 2's summary does not keep run 11"
[ "$(grep -c '^run 12,,not run,' summary_task_00002.csv)" -eq 4 ] ||
  fail "task 2's summary does not mark run 12 as not run"
# Joined now, the summaries hold every directory once: none lost.
sohc_batch --join directories.txt summary_task_*.csv >/dev/null 2>join.log ||
  fail "the summaries of the first array do not join: $(cat join.log)"
grep -qx 'sohc_batch: --join: 12 directories from 3 summaries: 10 succeeded, 1 failed, 1 not run (0 in no summary)' \
  join.log || fail "the join does not count every directory: $(cat join.log)"
touch -d '2000-01-01' "run 01/fort.91" "run 06/fort.91" "run 11/fort.91"

# 3. Task 2 submitted with another block size: it refuses to resume from a
#    summary of other blocks, and leaves it as it was.
cp summary_task_00002.csv before.csv
status=0
SOHC_BATCH_BLOCK=4 sbatch --wait --quiet --array=2 "$source/examples/sohc_batch_array.sh" \
  directories.txt || status=$?
[ "$status" -eq 2 ] || fail "task 2 with blocks of 4 ended with status $status"
cmp -s before.csv summary_task_00002.csv || fail "task 2 with blocks of 4 changed its summary"
grep -q '^sohc_batch: cannot resume from the summary "summary_task_00002.csv": it is of another list, share or reading' \
  sohc_batch_*_2.log || fail "no task 2 log says why it refused to resume"

# 4. The datasets of runs 07 and 12 put right, tasks 1 and 2 submitted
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

# 5. The summaries joined: every directory once, succeeded, in the list's
#    order, and each directory holds exactly what sohc_stats writes there.
shopt -s nullglob
summaries=(summary_task_*.csv)
[ "${summaries[*]}" = "summary_task_00000.csv summary_task_00001.csv summary_task_00002.csv" ] ||
  fail "expected the three tasks' summaries, found ${summaries[*]}"
sohc_batch --join directories.txt --summary summary.csv "${summaries[@]}" 2>join.log ||
  fail "the summaries do not join: $(cat join.log)"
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
echo "run_slurm_example: an array of 3 tasks on 3 nodes over 12 directories, a failure named," \
  "a task stopped by its time limit and its rest marked, another block size refused, two" \
  "tasks submitted again: each directory done once, exactly as sohc_stats does, joined whole"
