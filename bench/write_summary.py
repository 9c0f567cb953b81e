#!/usr/bin/env python3
"""Writes a sohc_batch summary of N monthly directories, as the batch writes
it, with statistics that drift, cycle with the seasons, jump once and fail
now and then, each record's date (the 16th of its month) and each field's
units: the input of the archive figure's benchmark.

usage: write_summary.py N FILE HEADER

HEADER is the summary's header as sohc_batch writes it: each row's cells
are given by column name and written in its order."""
import math
import random
import sys

# Field, mean, seasonal amplitude, standard deviation, drift over the archive.
FIELDS = [("ohc", 90.4, 3.0, 26.0, 4.0), ("sst", 25.7, 1.5, 2.2, 0.6),
          ("ssha", -0.03, 0.02, 0.09, 0.05), ("omld", 27.8, 4.0, 5.4, -2.0)]
UNITS = {"ohc": "kJ cm-2", "sst": "degC", "ssha": "m", "omld": "m"}


def row(columns, cells):
    """A row of the summary: the cells named, in the header's order, the
    others empty; quoted as the batch quotes."""
    def quoted(text):
        return '"' + text.replace('"', '""') + '"' if any(c in text for c in ',"\r\n') else text
    return ",".join(quoted(cells.get(name, "")) for name in columns) + "\n"


def main():
    count, path, header = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    columns = header.split(",")
    rng = random.Random(1)
    jump = count * 3 // 5
    with open(path, "w", newline="") as out:
        out.write(header + "\n")
        for i in range(count):
            name = f"{1900 + i // 12:04d}-{i % 12 + 1:02d}"
            if rng.random() < 0.01:
                for field in FIELDS:
                    out.write(row(columns, {
                        "directory": name, "status": "3", "field": field[0],
                        "diagnostic": 'ncopen: filename "sohc_all.nc": NetCDF: HDF error',
                        "variable": field[0], "file": "sohc_all.nc"}))
                continue
            for field, mean, season, spread, drift in FIELDS:
                m = (mean + season * math.sin(2 * math.pi * i / 12) + drift * i / count
                     + (spread * 0.3 if i >= jump else 0) + rng.gauss(0, spread * 0.05))
                sd = spread * (1 + rng.gauss(0, 0.03))
                low, high = m - 2.3 * sd - rng.random() * sd, m + 1.4 * sd + rng.random() * sd
                out.write(row(columns, {
                    "directory": name, "status": "0", "field": field,
                    "valid_points": "98283", "outliers": str(rng.randrange(200)),
                    "std_dev": repr(sd), "mean": repr(m), "min": repr(low), "max": repr(high),
                    "format": "classic", "records": "1", "grid": "241x641",
                    "dataset_bytes": "2479364",
                    "dataset_modified": "2026-12-15T20:58:26.918128941Z",
                    "variable": field, "file": "sohc_all.nc", "region": "241x641",
                    "units": UNITS[field], "date": f"{name}-16"}))


main()
