#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: a few hand-built streams for the
decoder, and a few image descriptions for the round-trip fuzzer. Run it from
anywhere; it writes beside itself. The outputs are checked in."""
import os
import random

here = os.path.dirname(os.path.abspath(__file__))


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        self.bits += [(value >> i) & 1 for i in range(n)]

    def text(self, s):
        self.bits += [int(c) for c in s if c in "01"]

    def words(self):
        b = self.bits + [0] * (-len(self.bits) % 32)
        out = bytearray()
        for w in range(0, len(b), 32):
            v = sum(bit << i for i, bit in enumerate(b[w:w + 32]))
            out += v.to_bytes(4, "big")
        return bytes(out)


def stream(step, levels, width, height, blocks):
    s = Bits()
    s.put(step * 10000, 31)
    s.put(1024, 16)
    s.put(levels, 3)
    s.put(1, 1)
    s.put(width, 16)
    s.put(height, 16)
    for b in blocks:
        s.text(b)
    s.put(0, 32)
    return s.words()


def write(folder, name, data):
    path = os.path.join(here, folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


one = "1 00000 1 100 10 0 000010"      # (1, 0, ..., 0)
minus3 = "1 10000 1 010 101 11 0101 0"  # (0, 0, -3, 0, ...)
write("decode", "zero-1x1", stream(0, 3, 1, 1, ["0"] * 10))
write("decode", "blocks-8x8", stream(7, 3, 8, 8, [one, minus3, "0", one, "0", "0", "0", "0", minus3, "0"]))
write("decode", "two-levels-16x12", stream(42, 2, 16, 12, [one] + [minus3, "0"] * 6))
write("decode", "cut-24x20", stream(3, 3, 24, 20, [one] * 12)[:20])

rng = random.Random(1)
for i, (h, w, q) in enumerate([(1, 1, 1), (8, 8, 7), (33, 17, 300), (47, 47, 2), (12, 40, 150)]):
    header = bytes([h - 1, w - 1, q & 0xFF, q >> 8, i & 1, rng.randrange(256)])
    write("roundtrip", "image-%d" % i, header + bytes(rng.randrange(256) for _ in range(2 * h * w)))
