#!/usr/bin/env python3
"""Writes src/engine/colorimetry/CieTables.cpp from the published CIE tables in
../shared/testdata/cie/.

Usage: tools/gen_cie_tables.py [testdata/cie folder] [output .cpp]

Numbers are copied as the source files print them. Two tables are completed by CIE's own
definitions, each checked here against the published values it overlaps:
  - illuminant A at 1 nm from its defining Planckian formula (CIE 15), since only 5 nm values are
    published in the data set;
  - D50 beyond 780 nm from S0 + M1 S1 + M2 S2 with CIE's rounded M1, M2 for 5000 K x 1.4388/1.4380.
"""
import csv
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CIE_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "shared", "testdata", "cie")
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
    HERE, "..", "src", "engine", "colorimetry", "CieTables.cpp")


def read_rows(name):
    """Returns (header, rows as lists of the printed strings) of a testdata CSV file."""
    with open(os.path.join(CIE_DIR, name), newline="") as f:
        lines = [line for line in f if not line.startswith("#")]
    rows = list(csv.reader(lines))
    return rows[0], rows[1:]


def check_grid(rows, start, step, name):
    for i, row in enumerate(rows):
        if int(row[0]) != start + i * step:
            sys.exit(f"{name}: wavelength {row[0]} where {start + i * step} was expected")


def literal(text):
    """The printed number as a float literal, digits unchanged."""
    float(text)
    if "." not in text and "e" not in text.lower():
        text += ".0"
    return text + "f"


def fmt(value):
    return literal(repr(float(f"{value:.6g}")))


def array(name, items, per_line=8):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + ", ".join(items[i:i + per_line]) + ",")
    return f"const float {name}[{len(items)}] = {{\n" + "\n".join(lines) + "\n};\n"


out = []
definitions = []

# Observers, 1 nm, 360-830 nm.
observers = {}
for key, file, title in (("2", "cmf_cie1931_2deg_360_830_1nm.csv", "CIE 1931 2-degree"),
                         ("10", "cmf_cie1964_10deg_360_830_1nm.csv", "CIE 1964 10-degree")):
    _, rows = read_rows(file)
    check_grid(rows, 360, 1, file)
    if len(rows) != 471:
        sys.exit(f"{file}: {len(rows)} rows")
    observers[key] = rows
    suffix = "2Deg" if key == "2" else "10Deg"
    for col, bar in ((1, "X"), (2, "Y"), (3, "Z")):
        out.append(f"// {title} observer {bar.lower()}-bar, 360-830 nm by 1 nm: testdata cie/{file} (CIE 018:2019)\n")
        out.append(array(f"kObserver{suffix}{bar}", [literal(r[col]) for r in rows]))

# Daylight components S0, S1, S2, 5 nm, 300-830 nm.
_, srows = read_rows("daylight_components_S0_S1_S2_300_830_5nm.csv")
check_grid(srows, 300, 5, "daylight components")
if len(srows) != 107:
    sys.exit("daylight components: wrong count")
for col in (1, 2, 3):
    out.append(f"// CIE daylight component S{col - 1}, 300-830 nm by 5 nm: testdata cie/daylight_components_S0_S1_S2_300_830_5nm.csv (CIE 15:2004 table T.2)\n")
    out.append(array(f"kDaylightS{col - 1}", [literal(r[col]) for r in srows]))


def daylight_m(temperature):
    """CIE's M1, M2 for a daylight illuminant, rounded to three decimals as CIE 15 prescribes."""
    t = temperature
    if t < 7000:
        x = -4.6070e9 / t**3 + 2.9678e6 / t**2 + 0.09911e3 / t + 0.244063
    else:
        x = -2.0064e9 / t**3 + 1.9018e6 / t**2 + 0.24748e3 / t + 0.237040
    y = -3.0 * x * x + 2.870 * x - 0.275
    m = 0.0241 + 0.2562 * x - 0.7341 * y
    return round((-1.3515 - 1.7703 * x + 5.9114 * y) / m, 3), round((0.0300 - 31.4424 * x + 30.0717 * y) / m, 3)


def illuminant(name):
    _, rows = read_rows(os.path.join("illuminants", name.replace(".", "_") + ".csv"))
    start = int(rows[0][0])
    check_grid(rows, start, 5, name)
    return start, rows


tables = []  # (number, symbol, name, start, step, values, source comment)

# D50: published to 780 nm, completed to 830 nm by CIE's own daylight definition.
d50_start, d50_rows = illuminant("D50")
m1, m2 = daylight_m(5000 * 1.4388 / 1.4380)
computed = [float(r[1]) + m1 * float(r[2]) + m2 * float(r[3]) for r in srows]
for i, row in enumerate(d50_rows):
    if abs(computed[i] - float(row[1])) > 0.0015 + 1e-4 * abs(computed[i]):
        sys.exit(f"D50 at {row[0]} nm: published {row[1]}, S0 + M1 S1 + M2 S2 gives {computed[i]}")
d50 = [literal(r[1]) for r in d50_rows] + [fmt(computed[i]) for i in range(len(d50_rows), 107)]
tables.append((1, "kIlluminantD50", "D50", 300, 5, d50,
               "CIE D50, 300-830 nm by 5 nm: testdata cie/illuminants/D50.csv to 780 nm, then CIE S0 + M1 S1 + M2 S2 (M1 %.3f, M2 %.3f)" % (m1, m2)))

# A: CIE's defining formula at 1 nm, checked against the published 5 nm values.
def illuminant_a(wavelength):
    c2 = 1.435e7
    return 100.0 * (560.0 / wavelength) ** 5 * (math.exp(c2 / (2848 * 560)) - 1) / (math.exp(c2 / (2848 * wavelength)) - 1)

_, a_rows = illuminant("A")
for row in a_rows:
    if abs(illuminant_a(int(row[0])) - float(row[1])) > 5e-6 * float(row[1]) + 1e-6:
        sys.exit(f"A at {row[0]} nm: published {row[1]}, formula gives {illuminant_a(int(row[0]))}")
tables.append((2, "kIlluminantA", "A", 300, 1, [fmt(illuminant_a(w)) for w in range(300, 831)],
               "CIE illuminant A, 300-830 nm by 1 nm: CIE 15 defining formula (2848 K, c2 = 1.435e7), equal to testdata cie/illuminants/A.csv at every 5 nm"))

names = [(3, "D65")] + [(3 + i, f"FL{i}") for i in range(1, 13)] + [(19, "B"), (20, "C")] \
    + [(20 + i, f"FL3.{i}") for i in range(1, 16)] + [(35 + i, f"HP{i}") for i in range(1, 6)]
for number, name in names:
    start, rows = illuminant(name)
    symbol = "kIlluminant" + name.replace(".", "_")
    last = start + 5 * (len(rows) - 1)
    tables.append((number, symbol, name, start, 5, [literal(r[1]) for r in rows],
                   f"CIE {name}, {start}-{last} nm by 5 nm: testdata cie/illuminants/{name.replace('.', '_')}.csv (CIE 15)"))

for number, symbol, name, start, step, values, source in tables:
    out.append(f"// {source}\n")
    out.append(array(symbol, values))

# Engine tables: 5 nm observers (every fifth 1 nm value) from 360 to 780 nm, D50 as above.
for key, suffix in (("2", "2Deg"), ("10", "10Deg")):
    rows = observers[key][0:421:5]
    out.append(f"// CIE {'1931 2' if key == '2' else '1964 10'}-degree observer, 360-780 nm by 5 nm (every fifth value of the 1 nm table): testdata cie/{'cmf_cie1931_2deg' if key == '2' else 'cmf_cie1964_10deg'}_360_830_1nm.csv\n")
    out.append(f"const float kEngineObserver{suffix}[{len(rows)}][3] = {{\n")
    for r in rows:
        out.append(f"    {{{literal(r[1])}, {literal(r[2])}, {literal(r[3])}}},\n")
    out.append("};\n")

entries = {number: (symbol, name, start, step, len(values)) for number, symbol, name, start, step, values, _ in tables}
switch = []
for number in sorted(entries):
    symbol, name, start, step, count = entries[number]
    switch.append(f"        {{\"{name}\", {start}, {step}, {count}, {symbol}}},  // {number}")

text = f"""// Generated by tools/gen_cie_tables.py from the published CIE tables; do not edit by hand.
#include "colorimetry/CieTables.h"

#include <iterator>

namespace {{

{"".join(out)}
const CieSpectralTable kIlluminantTables[] = {{
{chr(10).join(switch)}
}};

const int kIlluminantNumbers[] = {{{", ".join(str(n) for n in sorted(entries))}}};

}} // namespace

const CieObserverTable kCieObserver2Deg = {{360, 1, 471, kObserver2DegX, kObserver2DegY, kObserver2DegZ}};
const CieObserverTable kCieObserver10Deg = {{360, 1, 471, kObserver10DegX, kObserver10DegY, kObserver10DegZ}};

const CieDaylightComponents kCieDaylightComponents = {{300, 5, 107, kDaylightS0, kDaylightS1, kDaylightS2}};

const CieSpectralTable* CieIlluminantTable(int illuminant) {{
    for (std::size_t i = 0; i < std::size(kIlluminantNumbers); ++i) {{
        if (kIlluminantNumbers[i] == illuminant) {{
            return &kIlluminantTables[i];
        }}
    }}
    return nullptr;
}}

const EngineObserverTable kEngineObserverTables[2] = {{
    {{"2", 360, 780, 5, kEngineObserver2Deg}},
    {{"10", 360, 780, 5, kEngineObserver10Deg}},
}};

const EngineSpectralTable kEngineD50Table = {{"D50", 300, 830, 5, kIlluminantD50}};
"""
with open(OUT, "w") as f:
    f.write(text)

# Keep the committed file in the repository's format so that regenerating gives no diff.
try:
    import subprocess
    subprocess.run(["clang-format", "-i", OUT], check=True)
except (OSError, subprocess.CalledProcessError) as error:
    print(f"clang-format not run: {error}", file=sys.stderr)
