#!/usr/bin/env python3
"""Writes the rate control's shaped rate tables, rate_table_1.csv and rate_table_2.csv.

Each table has 42 lines (line i = band i) of 41 comma-separated values; value j is the
band's rate per coefficient when its bin width is 10^(2 - j/10) times the band's
amplitude, so the values rise from a floor (bin widths far above the amplitude leave
almost nothing to code) towards the finest bin widths.

Table 1 is built around its two reference rows, row 0 (level 0, Y) and row 39 (low
band, Y), which it holds exactly. Every row is a floor plus a rise:

  row_i[j] = floor_i + rise_scale_i * ((1 - w_i) * rise_0[j] + w_i * rise_39[j])

where rise_0 and rise_39 are the reference rows less their first value and w_i is the
band's level divided by 5 (level 0: the shape of row 0, low band: the shape of row 39,
levels 1 to 4 in between). The floors grow geometrically from the level-0 floor to the
level-4 floor and stay there in the low band: Y from 0.001026 to 0.150234, U and V from
0.001026 to 0.29. Chroma rows rise by CHROMA_RISE of the luma rise.

Table 2 lies below table 1: its floors are TABLE_2_FLOOR and its rises TABLE_2_RISE of
table 1's. A weighted sum of non-decreasing rows with non-negative weights is non-decreasing, and
rounding to six decimals keeps both that and the order between the tables.

Table 3, the default, is not shaped here: it is measured from our own encoder over real
photographs by tools/measure_rate_table, which writes rate_table_3.csv.

Usage: generate_rate_tables.py [output directory]   (default: this script's directory)
"""

import os
import sys

POINTS = 41
BANDS = 42

ROW_0 = [
    0.001026, 0.001026, 0.001027, 0.001027, 0.001068, 0.001103, 0.001103, 0.001264, 0.00216,
    0.009158, 0.047637, 0.091143, 0.152233, 0.24326, 0.351218, 0.488761, 0.667769, 0.87815,
    1.11901, 1.361319, 1.656699, 1.987965, 2.376206, 2.78763, 3.250063, 3.739753, 4.280617,
    4.889255, 5.568591, 6.329392, 7.160958, 8.09052, 9.085882, 10.159617, 11.327943, 12.53921,
    13.799814, 15.047209, 16.333889, 17.488684, 18.6166,
]
ROW_39 = [0.150234] * 7 + [
    0.150235, 0.150235, 0.150248, 0.150248, 0.150436, 0.150436, 0.158087, 0.290831, 0.616689,
    1.363821, 1.487973, 1.79104, 2.129902, 2.440826, 2.762738, 3.05912, 3.438221, 3.900179,
    4.350187, 4.808205, 5.291077, 5.817594, 6.424405, 7.097891, 7.833482, 8.641439, 9.583371,
    10.566918, 11.533954, 12.428612, 13.289372, 14.412981, 15.534241, 16.757025,
]

# Floors at level 0 and at levels 4 and 5, by component (Y, U, V).
FLOOR_LEVEL_0 = (0.001026, 0.001026, 0.001026)
FLOOR_LEVEL_4 = (0.150234, 0.29, 0.29)
CHROMA_RISE = 0.96
TABLE_2_FLOOR = 0.95
TABLE_2_RISE = 0.91


def band_level(band):
    if band < 3:
        return 0
    if band < 39:
        return 1 + (band - 3) // 9
    return 5


def table_1_row(band):
    level = band_level(band)
    component = band % 3
    floor_0 = FLOOR_LEVEL_0[component]
    floor_4 = FLOOR_LEVEL_4[component]
    floor = floor_0 * (floor_4 / floor_0) ** (min(level, 4) / 4)
    w = level / 5
    scale = 1.0 if component == 0 else CHROMA_RISE
    rise_0 = [v - ROW_0[0] for v in ROW_0]
    rise_39 = [v - ROW_39[0] for v in ROW_39]
    return [floor + scale * ((1 - w) * a + w * b) for a, b in zip(rise_0, rise_39)]


def tables():
    t1 = [table_1_row(band) for band in range(BANDS)]
    t2 = [[TABLE_2_FLOOR * row[0] + TABLE_2_RISE * (v - row[0]) for v in row] for row in t1]
    return t1, t2


def decimal(v):
    text = "%.6f" % v
    return text.rstrip("0").rstrip(".") if "." in text else text


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rendered = [[[decimal(v) for v in row] for row in t] for t in tables()]
    # The reference rows come out as given, digit for digit.
    assert rendered[0][0] == [decimal(v) for v in ROW_0]
    assert rendered[0][39] == [decimal(v) for v in ROW_39]
    for t in rendered:
        assert len(t) == BANDS and all(len(row) == POINTS for row in t)
        for row in t:
            values = [float(v) for v in row]
            assert all(a <= b for a, b in zip(values, values[1:])), row
    for n, t in enumerate(rendered, start=1):
        with open(os.path.join(out_dir, "rate_table_%d.csv" % n), "w", newline="\n") as f:
            for row in t:
                f.write(",".join(row) + "\n")


if __name__ == "__main__":
    main()
