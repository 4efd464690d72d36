"""Checks an OpenType file with fontTools: every table's checksum (the reader refuses a
mismatch), the whole-file sum of 0xB1B0AFBA that head.checkSumAdjustment makes, and that
the file has no digital signature. Prints the table count and the glyph count.

Usage: verify-sfnt.py FILE
"""
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum

path = sys.argv[1]
data = open(path, 'rb').read()
assert len(data) % 4 == 0, 'file length is not a multiple of 4'
total = calcChecksum(data)
assert total == 0xB1B0AFBA, 'whole-file checksum %08X' % total

font = TTFont(path, checkChecksums=2)
tags = list(font.reader.keys())
assert 'DSIG' not in tags, 'a digital signature was kept'
for tag in tags:
    font.reader[tag]  # reading a table verifies its recorded checksum

# The adjustment is what makes the sum: with it zeroed the file sums to its complement.
head = font.reader.tables['head']
zeroed = bytearray(data)
zeroed[head.offset + 8:head.offset + 12] = b'\0\0\0\0'
adjustment = struct.unpack('>L', data[head.offset + 8:head.offset + 12])[0]
assert adjustment == (0xB1B0AFBA - calcChecksum(bytes(zeroed))) & 0xFFFFFFFF, 'adjustment'
assert font['head'].checkSumAdjustment == adjustment

print(len(tags), font['maxp'].numGlyphs)
