#!/usr/bin/python3
"""Checks a variable dump: CR LF line ends and the checksum over the lines above it.

Usage: vardump_check.py FILE KEY    (exit 0 when the checksum holds)
"""
import hashlib
import sys

data = open(sys.argv[1], "rb").read()
key = sys.argv[2].encode()
body, sep, last = data.rstrip(b"\r\n").rpartition(b"\r\n")
if not data.endswith(b"\r\n") or b"\n" in data.replace(b"\r\n", b""):
    sys.exit("line ends are not CR LF")
if not last.startswith(b"Checksum: "):
    sys.exit("no checksum line")
expected = hashlib.sha256(body + sep + key).hexdigest().upper()
if last[len(b"Checksum: "):].decode() != expected:
    sys.exit(f"checksum {last!r} differs from {expected}")
print("ok")
