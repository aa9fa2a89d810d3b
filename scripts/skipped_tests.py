#!/usr/bin/env python3
"""Prints each test that ctest skipped with the reason the test gave.

Reads the JUnit file that `ctest --output-junit FILE` wrote. A GoogleTest
test gives its reason after the "Skipped" line of GTEST_SKIP; a script test
prints a line beginning "skipped: " before it exits with the skip status.
Exits with 1 when a skipped test gave no reason, so a skip never goes
unexplained.

Usage: scripts/skipped_tests.py JUNIT_FILE
"""

import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    """The reason in a skipped test's output, or None."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            given = []
            for after in lines[i + 1:]:
                # The scoped traces GoogleTest adds are where, not why.
                if after.startswith("[  SKIPPED ]") or after.startswith("Google Test trace:"):
                    break
                given.append(after.strip())
            text = " ".join(part for part in given if part)
            return text or None
        if line.startswith("skipped: "):
            return line[len("skipped: "):].strip() or None
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    suite = ElementTree.parse(sys.argv[1]).getroot()
    unexplained = 0
    skipped = 0
    for case in suite.iter("testcase"):
        if case.get("status") != "notrun":
            continue
        skipped += 1
        why = reason(case.findtext("system-out") or "")
        if why is None:
            unexplained += 1
            why = "NO REASON GIVEN"
        print("skipped: %s: %s" % (case.get("name"), why))
    if skipped == 0:
        print("no test skipped")
    if unexplained:
        print("%d skipped tests gave no reason" % unexplained)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
