#!/usr/bin/env python3
"""Writes a benchmark user file: N records of 315 bytes, names "User n",
birth dates spread over the twelve months so that about 1 in 12 matches.
Usage: make_users.py COUNT PATH"""

import sys


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    template = bytearray(315)
    with open(path, "wb") as out:
        chunk = []
        for i in range(count):
            record = bytearray(template)
            name = b"User %d" % i
            date = b"%02d/%02d/%02d" % (i % 12 + 1, i % 28 + 1, 50 + i % 50)
            record[0] = len(name)
            record[1:1 + len(name)] = name
            record[105] = len(date)
            record[106:106 + len(date)] = date
            chunk.append(bytes(record))
            if len(chunk) == 10000:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))


if __name__ == "__main__":
    main()
