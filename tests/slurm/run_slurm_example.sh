#!/usr/bin/env bash
# Runs examples/sohc_batch_array.sh for real: a single-node Slurm cluster
# (slurmctld, slurmd and munged on their own key, socket, ports and state,
# all in a temporary directory, stopped at the end) takes the example as an
# array of 3 tasks over a list of 12 directories. Passes when the job ends
# with status 0, every directory holds exactly what sohc_stats writes there,
# and the joined summaries name every directory exactly once.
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
# runs in alone, to give the bytes each must hold.
work="$run/work"
mkdir -p "$work/reference/data"
"$build/make_sample_dataset" "$work/reference/sohc_all.nc"
(cd "$work/reference" && "$build/sohc_stats")
: >"$work/directories.txt"
for k in $(seq -w 1 12); do
  mkdir -p "$work/run $k/data"
  cp "$work/reference/sohc_all.nc" "$work/run $k/"
  echo "run $k" >>"$work/directories.txt"
done

cd "$work"
status=0
PATH="$build:$PATH" sbatch --wait --quiet --array=0-2 "$source/examples/sohc_batch_array.sh" \
  directories.txt || status=$?
[ "$status" -eq 0 ] || fail "the job ended with status $status"

shopt -s nullglob
summaries=(summary_task_*.csv)
[ ${#summaries[@]} -eq 3 ] || fail "expected 3 summaries, found ${#summaries[@]}"
awk 'FNR > 1 || NR == 1' summary_task_*.csv >summary.csv
[ "$(head -n 1 summary.csv)" = \
  "directory,status,diagnostic,field,valid_points,outliers,std_dev,mean,min,max" ] ||
  fail "the joined summary has no header"
for k in $(seq -w 1 12); do
  rows=$(grep -c "^run $k,0,," summary.csv || true)
  [ "$rows" -eq 4 ] || fail "run $k: $rows successful rows in the joined summary, not 4"
  for file in fort.91 fort.92 fort.93 fort.94 data/sohc_all_statistics.dat; do
    cmp -s "reference/$file" "run $k/$file" || fail "run $k/$file differs from sohc_stats's"
  done
done
[ "$(wc -l <summary.csv)" -eq 49 ] || fail "the joined summary has $(wc -l <summary.csv) lines"
echo "run_slurm_example: 3 array tasks, 12 directories, each done once and exactly as sohc_stats does"
