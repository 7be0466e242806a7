#!/usr/bin/env python3
"""Writes files/upper_case.inc: every code point whose simple upper-case mapping in Unicode's
data (Debian's unicode-data package, /usr/share/unicode/UnicodeData.txt) is another code
point, as {code point, upper case} rows in order. The folders that ignore case (FAT,
exFAT) compare names by such an upper-case table.

Usage: files/make_upper_case.py [UnicodeData.txt]"""
import os
import sys

source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/UnicodeData.txt"
rows = []
with open(source, encoding="ascii") as data:
    for line in data:
        fields = line.split(";")
        if fields[12]:
            rows.append((int(fields[0], 16), int(fields[12], 16)))
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "upper_case.inc"), "w") as out:
    out.write("// Written by files/make_upper_case.py from Unicode's data: do not edit.\n")
    out.write("// Each code point with a simple upper-case mapping, and that mapping, in order.\n")
    for i in range(0, len(rows), 4):
        out.write(" ".join("{0x%X, 0x%X}," % row for row in rows[i:i + 4]) + "\n")
print(len(rows), "rows")
