#!/usr/bin/env python3
"""Marking codes for tests and benchmarks, one a line on standard output.

    make_codes.py [--gtin G] [--serial 13|6|7|20] [--check 88|44|93] [--seed S] COUNT

GTINs get their GS1 check digit, serials are drawn from GS1 character set 82, and the
check parts (91) + (92) or (93) have the lengths the marking system uses. The same
arguments always give the same codes.
"""
import argparse
import random
import sys

GS = "\x1d"
CSET82 = ("!\"%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_"
          "abcdefghijklmnopqrstuvwxyz")
# Serials without characters that a CSV or a shell would mangle.
SAFE = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def check_digit(digits13):
    total = sum(int(d) * (3 if i % 2 == 0 else 1) for i, d in enumerate(reversed(digits13)))
    return str((10 - total % 10) % 10)


def gtin(body13):
    return body13 + check_digit(body13)


def code(g, serial, check, rng):
    if check == "93":
        return "01" + g + "21" + serial + GS + "93" + "".join(rng.choice(SAFE) for _ in range(4))
    c91 = "".join(rng.choice(SAFE) for _ in range(4))
    c92 = "".join(rng.choice(SAFE) for _ in range(int(check)))
    return "01" + g + "21" + serial + GS + "91" + c91 + GS + "92" + c92


def batch(g, count, seed, start=0, serial=13, check="88"):
    """Codes start .. start + count of a GTIN's series `seed` (the order stand-in hands
    out a series in parts): the same arguments always give the same codes, drawn at
    once so that a batch of 150,000 takes a fraction of a second."""
    rng = random.Random("%s/%s/%d" % (seed, g, start))
    table = bytes(SAFE, "ascii") * 5
    lookup = bytes(table[i % 248] for i in range(256))  # 4 × 62 = 248: each character alike often
    parts = [4] if check == "93" else [4, int(check)]
    width = serial + sum(parts)
    drawn = rng.randbytes(count * width).translate(lookup).decode()
    out = []
    for i, index in enumerate(range(start, start + count)):
        # The index in base 62 ends each serial: the codes of one series never repeat.
        tail, n = "", index
        while True:
            n, digit = divmod(n, len(SAFE))
            tail = SAFE[digit] + tail
            if n == 0:
                break
        chunk = drawn[i * width:(i + 1) * width]
        text = "01" + g + "21" + chunk[:serial - len(tail)] + tail
        at = serial
        for ai, length in zip(["93"] if check == "93" else ["91", "92"], parts):
            text += GS + ai + chunk[at:at + length]
            at += length
        out.append(text)
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("count", type=int)
    p.add_argument("--gtin", default=None)
    p.add_argument("--serial", type=int, default=13)
    p.add_argument("--check", default="88")
    p.add_argument("--seed", default="1")
    a = p.parse_args()
    rng = random.Random(a.seed + (a.gtin or ""))
    g = a.gtin or gtin("0460000000000")
    if len(g) != 14 or check_digit(g[:13]) != g[13]:
        sys.exit("bad GTIN check digit: " + g)
    seen = set()
    out = sys.stdout
    while len(seen) < a.count:
        serial = "".join(rng.choice(SAFE) for _ in range(a.serial))
        if serial in seen:
            continue
        seen.add(serial)
        out.write(code(g, serial, a.check, rng) + "\n")


if __name__ == "__main__":
    main()
