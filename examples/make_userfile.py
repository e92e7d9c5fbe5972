#!/usr/bin/env python3
"""Writes the example board's user file, WORK/SFUSERS.DAT: 315-byte records
with the user's name at offset 0 and birth date ("MM/DD/YY") at offset 105,
each a length byte and CP437 characters. The other bytes are zero. Four users
are born in every month, so the example shows a list whatever the month."""

import os

FIRST = ["Ann", "Bob", "Cleo", "Dmitri", "Edda", "Farid", "Greta", "Hugo",
         "Ines", "José", "Kai", "Lena"]
LAST = ["Smith", "Okafor", "Peña", "Lindqvist"]


def record(name, birth_date):
    data = bytearray(315)
    for offset, text in ((0, name), (105, birth_date)):
        raw = text.encode("cp437")
        data[offset] = len(raw)
        data[offset + 1:offset + 1 + len(raw)] = raw
    return bytes(data)


def main():
    records = []
    for i in range(48):
        month = i % 12 + 1
        day = (i * 11 + i // 12 * 5) % 28 + 1
        name = f"{FIRST[i % 12]} {LAST[i // 12]}"
        records.append(record(name, f"{month:02d}/{day:02d}/{60 + i % 40:02d}"))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "board", "WORK", "SFUSERS.DAT"), "wb") as f:
        f.write(b"".join(records))


if __name__ == "__main__":
    main()
