#!/usr/bin/env python3
"""Writes src/engine/colorimetry/CieTables.cpp from the published CIE tables in
../shared/testdata/cie/.

Usage: tools/gen_cie_tables.py [testdata/cie folder] [output .cpp]

Numbers are copied as the source files print them. Two tables are completed by CIE's own
definitions, each checked here against the published values it overlaps:
  - illuminant A at 1 nm from its defining Planckian formula (CIE 15), since only 5 nm values are
    published in the data set;
  - D50 beyond 780 nm from S0 + M1 S1 + M2 S2 with CIE's rounded M1, M2 for 5000 K x 1.4388/1.4380.
  - D65 at 1 nm by linear interpolation of its 5 nm values, as CIE 15 derives its 1 nm table;
    the 5 nm values beyond 780 nm are CIE 15's published ones, checked against S0 + M1 S1 + M2 S2;
  - illuminant C, published only to 780 nm: beyond, the value at 780 nm, CIE 15's rule for
    values missing at the ends of a range.
The third observer is the CIE 2012 2-degree observer, whose values below 390 nm are not
published: 0 there.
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

# CIE 2012 2-degree XYZ colour-matching functions (CIE 170-2:2015, as published by the CVRL with
# the CIE's data at 1 nm), every fifth value from 390 to 780 nm.
CIE2012_2DEG_390_780_5NM = [
    ("3.769647e-03", "4.146161e-04", "1.847260e-02"), ("9.382967e-03", "1.059646e-03", "4.609784e-02"),
    ("2.214302e-02", "2.452194e-03", "1.096090e-01"), ("4.742986e-02", "4.971717e-03", "2.369246e-01"),
    ("8.953803e-02", "9.079860e-03", "4.508369e-01"), ("1.446214e-01", "1.429377e-02", "7.378822e-01"),
    ("2.035729e-01", "2.027369e-02", "1.051821e+00"), ("2.488523e-01", "2.612106e-02", "1.305008e+00"),
    ("2.918246e-01", "3.319038e-02", "1.552826e+00"), ("3.227087e-01", "4.157940e-02", "1.748280e+00"),
    ("3.482554e-01", "5.033657e-02", "1.917479e+00"), ("3.418483e-01", "5.743393e-02", "1.918437e+00"),
    ("3.224637e-01", "6.472352e-02", "1.848545e+00"), ("2.826646e-01", "7.238339e-02", "1.664439e+00"),
    ("2.485254e-01", "8.514816e-02", "1.522157e+00"), ("2.219781e-01", "1.060145e-01", "1.428440e+00"),
    ("1.806905e-01", "1.298957e-01", "1.250610e+00"), ("1.291920e-01", "1.535066e-01", "9.991789e-01"),
    ("8.182895e-02", "1.788048e-01", "7.552379e-01"), ("4.600865e-02", "2.064828e-01", "5.617313e-01"),
    ("2.083981e-02", "2.379160e-01", "4.099313e-01"), ("7.097731e-03", "2.850680e-01", "3.105939e-01"),
    ("2.461588e-03", "3.483536e-01", "2.376753e-01"), ("3.649178e-03", "4.277595e-01", "1.720018e-01"),
    ("1.556989e-02", "5.204972e-01", "1.176796e-01"), ("4.315171e-02", "6.206256e-01", "8.283548e-02"),
    ("7.962917e-02", "7.180890e-01", "5.650407e-02"), ("1.268468e-01", "7.946448e-01", "3.751912e-02"),
    ("1.818026e-01", "8.575799e-01", "2.438164e-02"), ("2.405015e-01", "9.071347e-01", "1.566174e-02"),
    ("3.098117e-01", "9.544675e-01", "9.846470e-03"), ("3.804244e-01", "9.814106e-01", "6.131421e-03"),
    ("4.494206e-01", "9.890228e-01", "3.790291e-03"), ("5.280233e-01", "9.994608e-01", "2.327186e-03"),
    ("6.133784e-01", "9.967737e-01", "1.432128e-03"), ("7.016774e-01", "9.902549e-01", "8.822531e-04"),
    ("7.967750e-01", "9.732611e-01", "5.452416e-04"), ("8.853376e-01", "9.424569e-01", "3.386739e-04"),
    ("9.638388e-01", "8.963613e-01", "2.117772e-04"), ("1.051011e+00", "8.587203e-01", "1.335031e-04"),
    ("1.109767e+00", "8.115868e-01", "8.494468e-05"), ("1.143620e+00", "7.544785e-01", "5.460706e-05"),
    ("1.151033e+00", "6.918553e-01", "3.549661e-05"), ("1.134757e+00", "6.270066e-01", "2.334738e-05"),
    ("1.083928e+00", "5.583746e-01", "1.554631e-05"), ("1.007344e+00", "4.895950e-01", "1.048387e-05"),
    ("9.142877e-01", "4.229897e-01", "0.0"), ("8.135565e-01", "3.609245e-01", "0.0"),
    ("6.924717e-01", "2.980865e-01", "0.0"), ("5.755410e-01", "2.416902e-01", "0.0"),
    ("4.731224e-01", "1.943124e-01", "0.0"), ("3.844986e-01", "1.547397e-01", "0.0"),
    ("2.997374e-01", "1.193120e-01", "0.0"), ("2.277792e-01", "8.979594e-02", "0.0"),
    ("1.707914e-01", "6.671045e-02", "0.0"), ("1.263808e-01", "4.899699e-02", "0.0"),
    ("9.224597e-02", "3.559982e-02", "0.0"), ("6.639960e-02", "2.554223e-02", "0.0"),
    ("4.710606e-02", "1.807939e-02", "0.0"), ("3.292138e-02", "1.261573e-02", "0.0"),
    ("2.262306e-02", "8.661284e-03", "0.0"), ("1.575417e-02", "6.027677e-03", "0.0"),
    ("1.096778e-02", "4.195941e-03", "0.0"), ("7.608750e-03", "2.910864e-03", "0.0"),
    ("5.214608e-03", "1.995557e-03", "0.0"), ("3.569452e-03", "1.367022e-03", "0.0"),
    ("2.464821e-03", "9.447269e-04", "0.0"), ("1.703876e-03", "6.537050e-04", "0.0"),
    ("1.186238e-03", "4.555970e-04", "0.0"), ("8.269535e-04", "3.179738e-04", "0.0"),
    ("5.758303e-04", "2.217445e-04", "0.0"), ("4.058303e-04", "1.565566e-04", "0.0"),
    ("2.856577e-04", "1.103928e-04", "0.0"), ("2.021853e-04", "7.827442e-05", "0.0"),
    ("1.438270e-04", "5.578862e-05", "0.0"), ("1.024685e-04", "3.981884e-05", "0.0"),
    ("7.347551e-05", "2.860175e-05", "0.0"), ("5.259870e-05", "2.051259e-05", "0.0"),
    ("3.806114e-05", "1.487243e-05", "0.0"),
]
if len(CIE2012_2DEG_390_780_5NM) != 79:
    sys.exit("CIE 2012 observer: wrong count")
# 380 and 385 nm: no published value.
cie2012 = [("0.0", "0.0", "0.0")] * 2 + CIE2012_2DEG_390_780_5NM
for col, bar in ((0, "X"), (1, "Y"), (2, "Z")):
    out.append(f"// CIE 2012 2-degree observer {bar.lower()}-bar, 380-780 nm by 5 nm: CIE 170-2:2015 from 390 nm (every fifth value of its 1 nm table); 380 and 385 nm are not published and hold 0\n")
    out.append(array(f"kObserver2012{bar}", [literal(r[col]) for r in cie2012]))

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

# D65: published at 5 nm to 780 nm in the data set, CIE 15's values beyond, then at 1 nm by
# linear interpolation as CIE 15 derives its 1 nm table.
D65_785_830 = ["63.8434", "64.304", "61.8779", "59.4519", "55.7054", "51.959", "54.6998", "57.4406",
               "58.8765", "60.3125"]
d65_start, d65_rows = illuminant("D65")
m1, m2 = daylight_m(6500 * 1.4388 / 1.4380)
d65_5nm = [float(r[1]) for r in d65_rows] + [float(v) for v in D65_785_830]
if d65_start != 300 or len(d65_5nm) != 107:
    sys.exit("D65: wrong range")
for i, value in enumerate(d65_5nm):
    computed = float(srows[i][1]) + m1 * float(srows[i][2]) + m2 * float(srows[i][3])
    if abs(computed - value) > 0.0015 + 1e-4 * abs(computed):
        sys.exit(f"D65 at {300 + 5 * i} nm: {value}, S0 + M1 S1 + M2 S2 gives {computed}")
d65 = []
for w in range(300, 831):
    i, k = divmod(w - 300, 5)
    d65.append(fmt(d65_5nm[i] if k == 0 else d65_5nm[i] + (d65_5nm[i + 1] - d65_5nm[i]) * k / 5))
tables.append((3, "kIlluminantD65", "D65", 300, 1, d65,
               "CIE D65, 300-830 nm by 1 nm: linear between the 5 nm values of testdata cie/illuminants/D65.csv to 780 nm and CIE 15:2004 table T.1 beyond"))

# C: from 320 nm, where its published values leave 0, to 780 nm; beyond, the value at 780 nm.
c_start, c_rows = illuminant("C")
c = [literal(r[1]) for r in c_rows if int(r[0]) >= 320]
c += [c[-1]] * ((830 - 780) // 5)
tables.append((20, "kIlluminantC", "C", 320, 5, c,
               "CIE C, 320-830 nm by 5 nm: testdata cie/illuminants/C.csv (CIE 15) to 780 nm; no value is published beyond, where the value at 780 nm stands (CIE 15's rule for values missing at the ends)"))

names = [(3 + i, f"FL{i}") for i in range(1, 13)] + [(19, "B")] \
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
const CieObserverTable kCieObserver2012_2Deg = {{380, 5, 81, kObserver2012X, kObserver2012Y, kObserver2012Z}};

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
