"""Peak memory of every process of a run, polled while it runs.

peaks(argv, cwd) starts the command and, until it ends, reads the high-water
mark of resident memory (VmHWM) of the process and of every process below
it, every half millisecond. Returns {pid: (depth, peak KiB)}, depth 0 being
the command itself. peak_together(argv, cwd, least_depth) gives the largest
sum of the processes alive together. Used by the benchmark scripts of bench/.
"""
import subprocess
import time


def high_water_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as listed:
            return [int(p) for p in listed.read().split()]
    except OSError:
        return []


def peaks(argv, cwd="."):
    process = subprocess.Popen(argv, cwd=cwd, stderr=subprocess.DEVNULL)
    seen = {}
    while process.poll() is None:
        level = [(process.pid, 0)]
        while level:
            pid, depth = level.pop()
            seen[pid] = (depth, max(seen.get(pid, (depth, 0))[1], high_water_kib(pid)))
            level += [(child, depth + 1) for child in children(pid)]
        time.sleep(0.0005)
    return seen


def peak_together(argv, cwd=".", least_depth=0):
    """The largest sum, at one poll, of the high-water marks of the processes
    then alive at least least_depth below the command: what the processes
    that live together take, where a batch starts a new process for every
    directory (summing every process ever seen would add up all of them)."""
    process = subprocess.Popen(argv, cwd=cwd, stderr=subprocess.DEVNULL)
    largest = 0
    while process.poll() is None:
        level = [(process.pid, 0)]
        together = 0
        while level:
            pid, depth = level.pop()
            if depth >= least_depth:
                together += high_water_kib(pid)
            level += [(child, depth + 1) for child in children(pid)]
        largest = max(largest, together)
        time.sleep(0.0005)
    return largest
