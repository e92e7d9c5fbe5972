"""dos::ReadAhead (dos/readahead.h) in DOSBox, through READCHK.EXE: the same
bytes come back whether DOS gives it a whole block, a smaller one or none."""

import os
import random
import unittest

import dosbox

READCHK = os.environ["READCHK"]
STEP = 16380
# Not a multiple of the step, so that the last step reads short.
FILE = random.Random(315).randbytes(5 * 65520 + 1234)


def expected_lines():
    lines, offset = [], 0
    while True:
        got = FILE[offset:offset + STEP]
        lines.append(f"{offset} {STEP} {len(got)} {sum(got)}")
        offset += len(got)
        if len(got) < STEP:
            break
    for offset, count in ((0, 7), (65000, 1000), (len(FILE) - 10, 50), (len(FILE), 50)):
        got = FILE[offset:offset + count]
        lines.append(f"{offset} {count} {len(got)} {sum(got)}")
    return lines


class ReadAheadTest(unittest.TestCase):
    def test_same_bytes_whatever_memory_dos_has(self):
        # Paragraphs left to DOS, and the block that must come of them.
        cases = [
            ("all memory", 0xFFFF, lambda size: size == 65520),
            ("room for a smaller block", 3000, lambda size: 32768 <= size < 65520),
            ("too little for a block", 1000, lambda size: size == 0),
            ("none", 0, lambda size: size == 0),
        ]
        for name, paragraphs, block_fits in cases:
            with self.subTest(name):
                result = dosbox.run(READCHK, f"DATA.BIN {paragraphs}", files={"DATA.BIN": FILE})
                self.assertEqual(result.status, 0, result.log)
                lines = result.stdout.decode("ascii").split("\r\n")
                self.assertEqual(lines[:-2], expected_lines())
                self.assertTrue(lines[-2].startswith("block "), lines[-2])
                size = int(lines[-2].split()[1])
                self.assertTrue(block_fits(size), f"a block of {size} bytes")


if __name__ == "__main__":
    unittest.main()
