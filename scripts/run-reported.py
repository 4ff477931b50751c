#!/usr/bin/env python3
"""Runs a test command that writes no report of its own and writes one for it.

    run-reported.py REPORT NAME -- COMMAND [ARGS...]

The report is a one-case JUnit file like GoogleTest's, so the run's summary
counts the command; a failure carries the end of its output. The exit code is
the command's.
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

report, name, separator, *command = sys.argv[1:]
if separator != "--" or not command:
    sys.exit("usage: run-reported.py REPORT NAME -- COMMAND [ARGS...]")
result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
output = result.stdout.decode("utf-8", "replace")
sys.stdout.write(output)
suite = ET.Element("testsuites", tests="1", failures="0" if result.returncode == 0 else "1")
case = ET.SubElement(ET.SubElement(suite, "testsuite", name=name), "testcase", name=name)
if result.returncode != 0:
    failure = ET.SubElement(case, "failure", message=f"exit code {result.returncode}")
    failure.text = output[-4000:]
os.makedirs(os.path.dirname(os.path.abspath(report)), exist_ok=True)
ET.ElementTree(suite).write(report, encoding="utf-8", xml_declaration=True)
sys.exit(result.returncode)
