# Sourced by tests/install/run_fresh_install.sh, outside with the build
# tree's programs and inside the fresh system with the installed ones:
# run_programs PREFIX LOG_DIR, in the directory holding single/ and batch/,
# runs the three programs there as a user would and keeps each one's exit
# status, standard output and standard error in LOG_DIR. PREFIX is the
# programs' directory with a slash, or empty for those on PATH.
run_programs() {
  local status
  status=0
  (cd single && "${1}sohc_stats") >"$2/stats.out" 2>"$2/stats.err" || status=$?
  echo "$status" >"$2/stats.status"
  status=0
  (cd single && "${1}sohc_quicklook") >"$2/quicklook.out" 2>"$2/quicklook.err" || status=$?
  echo "$status" >"$2/quicklook.status"
  status=0
  (cd batch && "${1}sohc_batch" -j 2 --quicklook --summary summary.csv --from directories.txt) \
    >"$2/batch.out" 2>"$2/batch.err" || status=$?
  echo "$status" >"$2/batch.status"
}
