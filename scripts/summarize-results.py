#!/usr/bin/env python3
"""Adds up the GoogleTest XML reports of one run and prints one closing line."""
import pathlib
import sys
import xml.etree.ElementTree as ET

passed = failed = skipped = 0
reports = 0
for folder in sys.argv[1:]:
    for report in sorted(pathlib.Path(folder).glob("*.xml")):
        reports += 1
        for case in ET.parse(report).getroot().iter("testcase"):
            if case.find("failure") is not None:
                failed += 1
            elif case.get("result") == "skipped" or case.find("skipped") is not None:
                skipped += 1
            else:
                passed += 1
if reports == 0:
    print("no test reports found", file=sys.stderr)
    sys.exit(1)
print(f"{passed} passed, {failed} failed, {skipped} skipped")
sys.exit(1 if failed else 0)
