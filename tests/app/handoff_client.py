#!/usr/bin/python3
"""Sends hand-off frames to a running editor over its socket, written from the frame table:
Int32 identifier, Int32 payload size, the payload; the answer is one Int32. Prints one JSON
entry per case: the answer, or "closed" when the editor closed the connection without one.
"""
import json
import socket
import struct
import sys

HAND_OFF_ID = 0xDE3F1DAC


def frame(case):
    if case == "noterminator":
        return struct.pack("<II", HAND_OFF_ID, 3) + b"abc"
    if case == "wrongid":
        return struct.pack("<II", 0x12345678, 1) + b"\0"
    if case == "oversized":
        return struct.pack("<II", HAND_OFF_ID, 1024 * 1024 + 1) + b"x" * 16
    if case == "truncated":
        return struct.pack("<II", HAND_OFF_ID, 100) + b"abc"
    raise ValueError(case)


def send(path, case):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        s.connect(path)
        s.sendall(frame(case))
        answer = b""
        while len(answer) < 4:
            chunk = s.recv(4 - len(answer))
            if not chunk:
                return "closed"
            answer += chunk
        return struct.unpack("<i", answer)[0]


if __name__ == "__main__":
    print(json.dumps({case: send(sys.argv[1], case) for case in sys.argv[2:]}))
