#!/usr/bin/env python3
"""Reads a serialised ticket with Python's own property-list reader and checks
it against the ticket the test built (fillEveryKind in tickets_test.cpp)."""
import plistlib
import sys

EXPECTED = {
    "com.orvane.pwl.Name": b"Printer A",
    "Empty": b"",
    "Min": -2147483648,
    "Max": 2147483647,
    "Minus1": -1,
    "Yes": "true",
    "No": "false",
    "Failed": "FAILURE",
    "Wanted": "UNKNOWN",
    "Blob": b"\x00\xff\x10",
    "List": [7, "true", b"ab"],
    "JobList": {"JobHandleCount": -2147483648, "JobName": [b"UNKNOWN"]},
}


def same(a, b):
    """Equal values of equal Python types (so b"x" never matches "x")."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    if not raw.startswith(b"bplist00"):
        print("not a binary property list")
        return 1
    root = plistlib.loads(raw, fmt=plistlib.FMT_BINARY)
    if not same(root, EXPECTED):
        print("decoded:", root)
        print("expected:", EXPECTED)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
