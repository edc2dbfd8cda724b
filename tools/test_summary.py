#!/usr/bin/env python3
"""Counts a test run case by case.

ctest runs one process per GoogleTest suite (named "Suite.*"); each writes
its cases' results to the results folder. This reads ctest's JUnit report,
counts each suite's cases from its own report and every other ctest test
once, and prints one closing line: "tests: N passed, N failed, N skipped".
"""
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path


def case_outcome(case):
    if case.find("failure") is not None or case.find("error") is not None:
        return "failed"
    if case.get("result") == "skipped" or case.find("skipped") is not None:
        return "skipped"
    if case.get("status") == "notrun":
        return "skipped"
    return "passed"


def suite_cases(report):
    """The testcase elements of a suite's report. Failure messages carry the
    client's GBK texts as they are, which is no UTF-8: they are read with
    replacement characters rather than refused."""
    text = report.read_bytes().decode("utf-8", errors="replace")
    try:
        return list(ElementTree.fromstring(text.encode("utf-8")).iter("testcase"))
    except ElementTree.ParseError as error:
        print(f"tests: {report.name} is no readable report ({error})")
        return []


def main():
    if len(sys.argv) != 3:
        print("usage: test_summary.py CTEST_JUNIT_XML RESULTS_DIR", file=sys.stderr)
        return 2
    junit, results = Path(sys.argv[1]), Path(sys.argv[2])
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    try:
        tests = ElementTree.parse(junit).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print(f"tests: no ctest report ({error})")
        return 1
    for test in tests:
        name = test.get("name", "")
        ctest_outcome = case_outcome(test)
        report = results / (name[:-2].replace("/", "_") + ".xml")
        if name.endswith(".*") and report.exists() and ctest_outcome != "failed":
            for case in suite_cases(report):
                counts[case_outcome(case)] += 1
        elif name.endswith(".*") and report.exists():
            # A suite whose process failed: its cases as they ended, and at
            # least one failure even when the process died before reporting.
            cases = [case_outcome(c) for c in suite_cases(report)]
            for outcome in cases:
                counts[outcome] += 1
            if "failed" not in cases:
                counts["failed"] += 1
        else:
            counts[ctest_outcome] += 1
    print(f"tests: {counts['passed']} passed, {counts['failed']} failed, {counts['skipped']} skipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
