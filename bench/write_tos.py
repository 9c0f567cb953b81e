#!/usr/bin/env python3
"""Writes CMIP-style netCDF-4 files of monthly tos from January 1850 (one
degree, 180 x 360, deflated, ~30% land as _FillValue 1e20, noleap calendar,
time and lat/lon bounds), the same months' values whichever way they are
stored:
    write_tos.py files N     N files of one month each, named by the month
    write_tos.py series N    one file of N months, named by its first and last
Prints the names written, one a line."""
import sys

import numpy as np
from netCDF4 import Dataset

LAT = np.arange(-89.5, 90.0, 1.0)
LON = np.arange(0.5, 360.0, 1.0)
MONTH_START = np.cumsum([0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])


def stamp(k):
    return f"{1850 + k // 12}{k % 12 + 1:02d}"


def create(name):
    nc = Dataset(name, "w", format="NETCDF4")
    nc.Conventions, nc.frequency, nc.variable_id = "CF-1.7 CMIP-6.2", "mon", "tos"
    nc.createDimension("time", None)
    nc.createDimension("lat", LAT.size)
    nc.createDimension("lon", LON.size)
    nc.createDimension("bnds", 2)
    time = nc.createVariable("time", "f8", ("time",))
    time.standard_name, time.axis, time.bounds = "time", "T", "time_bnds"
    time.units, time.calendar = "days since 1850-01-01", "noleap"
    nc.createVariable("time_bnds", "f8", ("time", "bnds"))
    for name, values, standard_name, units, axis in (
            ("lat", LAT, "latitude", "degrees_north", "Y"), ("lon", LON, "longitude", "degrees_east", "X")):
        coordinate = nc.createVariable(name, "f8", (name,))
        coordinate.standard_name, coordinate.units, coordinate.axis = standard_name, units, axis
        coordinate.bounds = name + "_bnds"
        coordinate[:] = values
        nc.createVariable(name + "_bnds", "f8", (name, "bnds"))[:] = np.stack([values - 0.5, values + 0.5], 1)
    tos = nc.createVariable("tos", "f4", ("time", "lat", "lon"), zlib=True, complevel=1, shuffle=True,
                            fill_value=np.float32(1e20))
    tos.standard_name, tos.long_name, tos.units = "sea_surface_temperature", "Sea Surface Temperature", "degC"
    return nc


def main():
    how, count = sys.argv[1], int(sys.argv[2])
    rng = np.random.default_rng(1850)
    land = rng.random((LAT.size, LON.size)) < 0.3
    base = (28.0 * np.cos(np.radians(LAT)) ** 2 - 1.0)[:, None] + 0.5 * np.sin(np.radians(LON))[None, :]
    prefix = "tos_Omon_MODEL_historical_r1i1p1f1_gn_"
    series = None
    if how == "series":
        series = create(f"{prefix}{stamp(0)}-{stamp(count - 1)}.nc")
        print(series.filepath())
    for k in range(count):
        nc = series
        if nc is None:
            nc = create(f"{prefix}{stamp(k)}-{stamp(k)}.nc")
            print(nc.filepath())
        record = k if series is not None else 0
        year, month = k // 12, k % 12 + 1
        first, last = 365 * year + MONTH_START[month - 1], 365 * year + MONTH_START[month]
        nc["time"][record] = (first + last) / 2
        nc["time_bnds"][record] = [first, last]
        field = base + 0.3 * np.sin(k + LAT / 7.0)[:, None] + rng.normal(0.0, 0.4, land.shape)
        nc["tos"][record] = np.ma.masked_array(np.maximum(field, -1.8).astype(np.float32), land)
        if series is None:
            nc.close()
    if series is not None:
        series.close()


main()
