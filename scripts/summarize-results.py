#!/usr/bin/env python3
"""Adds up the GoogleTest XML reports of one run and prints one closing line.

Arguments are the report files every test program should have written; a
missing or unreadable report counts as one failed test.
"""
import sys
import xml.etree.ElementTree as ET

passed = failed = skipped = 0
for report in sys.argv[1:]:
    try:
        root = ET.parse(report).getroot()
    except (OSError, ET.ParseError) as error:
        print(f"missing or damaged test report: {report} ({error})", file=sys.stderr)
        failed += 1
        continue
    for case in root.iter("testcase"):
        if case.find("failure") is not None:
            failed += 1
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped += 1
        else:
            passed += 1
if not sys.argv[1:]:
    print("no test programs registered", file=sys.stderr)
    sys.exit(1)
print(f"{passed} passed, {failed} failed, {skipped} skipped")
sys.exit(1 if failed else 0)
