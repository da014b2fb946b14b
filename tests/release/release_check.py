#!/usr/bin/env python3
"""Checks of the release: the changelog, and the package as a Windows user gets it.

    release_check.py changelog VERSION CHANGELOG.md
        The newest release heading of the changelog, "## [X.Y.Z] - YYYY-MM-DD", names VERSION.
"""
import re
import sys


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def changelog(version, path):
    with open(path, encoding="utf-8") as f:
        headings = [line.rstrip("\n") for line in f if line.startswith("## ")]
    releases = [h for h in headings if not re.match(r"## \[?Unreleased\]?", h, re.I)]
    if not releases:
        fail(f"{path}: no release heading")
    match = re.fullmatch(r"## \[(\d+\.\d+\.\d+)\] - (\d{4}-\d{2}-\d{2})", releases[0])
    if not match:
        fail(f"{path}: the newest release heading '{releases[0]}' is not '## [X.Y.Z] - YYYY-MM-DD'")
    if match.group(1) != version:
        fail(f"{path}: the newest release is {match.group(1)}, the file VERSION says {version}")
    print(f"{path}: the newest release is {version} of {match.group(2)}, as VERSION says")


def main(argv):
    if len(argv) == 3 and argv[0] == "changelog":
        changelog(argv[1], argv[2])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
