#!/usr/bin/env python3
"""Writes the small hand-made packed-file fixtures of the world-file tests.

hello.sz_    An LZ-compressed ("SZDD") file of 17 bytes, "ABCABCABCABC" and
             five blanks: three literals, a 9-byte match that overlaps its own
             output, and a 5-byte match into the blank-filled start window.
members.arj  An ARJ archive whose member names carry a parent folder, a drive
             letter and an absolute path, a member packed with method 4 (a
             literal, a 3-byte match one byte back, a literal), plus an
             encrypted member and a member of an unknown method 5, both of
             which an extractor must skip:
               ../EVIL.TXT        "evil\n"   (stored)
               C:\\DIR\\GOOD.TXT  "good\n"   (stored)
               SECRET.TXT         encrypted  (skipped)
               PACKED.TXT         "yyyy\n"   (method 4)
               ODD.TXT            method 5   (skipped)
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


def member(name, data, flags=0, method=0, crc=None, packed=None):
    crc = zlib.crc32(data) if crc is None else crc
    packed = data if packed is None else packed
    first = struct.pack("<BBBBBBBB", 30, 11, 1, 0, flags, method, 0, 0)
    first += struct.pack("<IIII", 0, len(packed), len(data), crc) + struct.pack("<HHBB", 0, 0, 0, 0)
    return header(first, name) + packed


def fast_yyyy():
    # Bits, most significant first: 0 + 8-bit literal "y"; length 1 (3 bytes)
    # as "10" + 1-bit field 0; distance 1 as "0" + 9-bit field 0; 0 + literal
    # "\n"; padded with 0 bits.
    bits = "0" + "01111001" + "10" + "0" + "0" + "000000000" + "0" + "00001010"
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def arj():
    out = main_header(b"MEMBERS.ARJ")
    out += member(b"../EVIL.TXT", b"evil\n")
    out += member(b"C:\\DIR\\GOOD.TXT", b"good\n")
    out += member(b"SECRET.TXT", b"xxxx\n", flags=0x01)
    out += member(b"PACKED.TXT", b"yyyy\n", method=4, packed=fast_yyyy())
    out += member(b"ODD.TXT", b"zzzz\n", method=5)
    out += member(b"/abs/LAST.TXT", b"last\n")
    out += b"\x60\xEA\x00\x00"
    return out


if __name__ == "__main__":
    with open("hello.sz_", "wb") as f:
        f.write(szdd())
    with open("members.arj", "wb") as f:
        f.write(arj())
