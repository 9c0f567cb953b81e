#!/usr/bin/env python3
"""Writes a sohc_batch summary of N monthly directories, as the batch writes
it, with statistics that drift, cycle with the seasons, jump once and fail
now and then, each record's date (the 16th of its month) and each field's
units: the input of the archive figure's benchmark.

usage: write_summary.py N FILE"""
import math
import random
import sys

HEADER = ("directory,status,diagnostic,field,valid_points,outliers,std_dev,mean,min,max,"
          "format,records,grid,dataset_bytes,dataset_modified,variable,file,region,units,date,notes,"
          "list,share,reading\n")
# Field, mean, seasonal amplitude, standard deviation, drift over the archive.
FIELDS = [("ohc", 90.4, 3.0, 26.0, 4.0), ("sst", 25.7, 1.5, 2.2, 0.6),
          ("ssha", -0.03, 0.02, 0.09, 0.05), ("omld", 27.8, 4.0, 5.4, -2.0)]
UNITS = {"ohc": "kJ cm-2", "sst": "degC", "ssha": "m", "omld": "m"}


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(1)
    jump = count * 3 // 5
    with open(path, "w", newline="") as out:
        out.write(HEADER)
        for i in range(count):
            name = f"{1900 + i // 12:04d}-{i % 12 + 1:02d}"
            if rng.random() < 0.01:
                for field in FIELDS:
                    out.write(f'{name},3,"ncopen: filename ""sohc_all.nc"": NetCDF: HDF error",'
                              f'{field[0]},,,,,,,,,,,,{field[0]},sohc_all.nc,,,,,,,\n')
                continue
            for field, mean, season, spread, drift in FIELDS:
                m = (mean + season * math.sin(2 * math.pi * i / 12) + drift * i / count
                     + (spread * 0.3 if i >= jump else 0) + rng.gauss(0, spread * 0.05))
                sd = spread * (1 + rng.gauss(0, 0.03))
                low, high = m - 2.3 * sd - rng.random() * sd, m + 1.4 * sd + rng.random() * sd
                out.write(f"{name},0,,{field},98283,{rng.randrange(200)},{sd!r},{m!r},"
                          f"{low!r},{high!r},classic,1,241x641,2479364,"
                          f"2026-12-15T20:58:26.918128941Z,{field},sohc_all.nc,241x641,"
                          f"{UNITS[field]},{name}-16,,,,\n")


main()
