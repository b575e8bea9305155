#!/usr/bin/env python3
"""Writes the small hand-made packed-file fixtures of the world-file tests.

hello.sz_    An LZ-compressed ("SZDD") file of 17 bytes, "ABCABCABCABC" and
             five blanks: three literals, a 9-byte match that overlaps its own
             output, and a 5-byte match into the blank-filled start window.
members.arj  An ARJ archive (stored members only) whose member names carry a
             parent folder, a drive letter and an absolute path, plus an
             encrypted member and a member of compression method 1, both of
             which an extractor must skip:
               ../EVIL.TXT        "evil\n"   (stored)
               C:\\DIR\\GOOD.TXT  "good\n"   (stored)
               SECRET.TXT         encrypted  (skipped)
               PACKED.TXT         method 1   (skipped)
               /abs/LAST.TXT      "last\n"   (stored, the last one extracted)

Run it from this folder: python3 make_fixtures.py
"""
import struct
import zlib


def szdd():
    body = bytes([0x07, 0x41, 0x42, 0x43, 0xF0, 0xF6, 0x00, 0x02])
    head = b"SZDD\x88\xF0\x27\x33" + b"A" + b"\x00" + struct.pack("<I", 17)
    return head + body


def header(first, name, comment=b""):
    basic = first + name + b"\x00" + comment + b"\x00"
    return (b"\x60\xEA" + struct.pack("<H", len(basic)) + basic +
            struct.pack("<I", zlib.crc32(basic)) + struct.pack("<H", 0))


def main_header(name):
    first = struct.pack("<BBBBBBBB", 30, 11, 1, 0, 0, 0, 2, 0)
    first += struct.pack("<IIII", 0, 0, 0, 0) + struct.pack("<HH", 0, 0) + bytes([0, 0])
    return header(first, name)


def member(name, data, flags=0, method=0, crc=None):
    crc = zlib.crc32(data) if crc is None else crc
    first = struct.pack("<BBBBBBBB", 30, 11, 1, 0, flags, method, 0, 0)
    first += struct.pack("<IIII", 0, len(data), len(data), crc) + struct.pack("<HHBB", 0, 0, 0, 0)
    return header(first, name) + data


def arj():
    out = main_header(b"MEMBERS.ARJ")
    out += member(b"../EVIL.TXT", b"evil\n")
    out += member(b"C:\\DIR\\GOOD.TXT", b"good\n")
    out += member(b"SECRET.TXT", b"xxxx\n", flags=0x01)
    out += member(b"PACKED.TXT", b"yyyy\n", method=1)
    out += member(b"/abs/LAST.TXT", b"last\n")
    out += b"\x60\xEA\x00\x00"
    return out


if __name__ == "__main__":
    with open("hello.sz_", "wb") as f:
        f.write(szdd())
    with open("members.arj", "wb") as f:
        f.write(arj())
