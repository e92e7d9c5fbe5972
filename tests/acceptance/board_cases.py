"""Nightly runs that every host must handle alike, on the example board with
yesterday's bulletins beside it: the same statuses, the same bulletins on a
success, and on a failure yesterday's bulletins kept with nothing left
behind. Each host's suite runs this table through its own runner (the Linux
program, the Windows one under wine, MORVANE.EXE in DOSBox) and checks what
only that host shows (its words, its screen) on top.

Paths are DOS paths in upper case, relative to the board; a change to None
removes the file. A name matches an existing entry in any case."""

import os
import pathlib

BOARD = pathlib.Path(__file__).resolve().parent.parent.parent / "examples" / "board"
YESTERDAY = {"DISPLAY/BULLET2.CLR": b"yesterday's colour", "DISPLAY/BULLET2.BBS": b"yesterday's"}
# Stands for a user file of more than 32,767 records, made for the month the
# host's run lists (user_file).
BIG_USER_FILE = "more than 32,767 users"

SHARED_RUNS = [
    dict(name="example board", status=0),
    dict(name="more than 32,767 users", status=0, files={"WORK/SFUSERS.DAT": BIG_USER_FILE}),
    dict(name="missing user file", status=2,
         files={"WORK/SFUSERS.DAT": None, "WORK/USERS.OLD": b"kept"}),
    dict(name="missing work directory", status=3,
         files={"MORVANE.CFG": b"display\\bullet2\r\nX\r\nNOWHERE\r\n"}),
    dict(name="missing bulletin directory", status=3,
         files={"MORVANE.CFG": b"NOWHERE\\bullet2\r\nX\r\nWORK\r\n"}),
    dict(name="user file is a directory", status=5,
         files={"WORK/SFUSERS.DAT": None, "WORK/SFUSERS.DAT/X": b""}),
    dict(name="bulletin is a directory", status=5,
         files={"DISPLAY/BULLET2.BBS": None, "DISPLAY/BULLET2.BBS/X": b""}),
    dict(name="read-only bulletin", status=5, read_only=("DISPLAY/BULLET2.BBS",)),
]

# Dates from the end of a signed 32-bit time (2038-01-19 03:14:07 UTC) to the
# last one a DOS directory entry holds, with the date line of each: every
# host that can hold a date shows the same line and lists the same users.
# 2100 is no leap year: 1 March follows 28 February.
LATE_DATES = [
    ("2038-01-19", b"Today is Tuesday, 1/19/2038"),
    ("2099-12-31", b"Today is Thursday, 12/31/2099"),
    ("2100-03-01", b"Today is Monday, 3/1/2100"),
    ("2107-12-31", b"Today is Saturday, 12/31/2107"),
]


def user_file(count, month, listed_every=7):
    """`count` records; every `listed_every`-th user is born in `month`."""
    records = []
    for i in range(count):
        name = b"User %d" % i
        date = b"%02d/%02d/70" % (month if i % listed_every == 0 else month % 12 + 1, i % 28 + 1)
        record = bytearray(b"#" * 315)
        record[0:1 + len(name)] = bytes([len(name)]) + name
        record[105:106 + len(date)] = bytes([len(date)]) + date
        records.append(bytes(record))
    return b"".join(records)


def month_entries(users, month):
    """(name, shown date) of the records born in `month`, in file order."""
    entries = []
    for at in range(0, len(users) - 314, 315):
        record = users[at:at + 315]
        name, date = record[1:1 + record[0]], record[106:106 + record[105]]
        if date.startswith(b"%02d" % month):
            entries.append((name, date[:5]))
    return entries


def board_files(case, month):
    """The board's files for a run, by upper-case path: the example board,
    yesterday's bulletins and the case's changes."""
    files = {path.relative_to(BOARD).as_posix().upper(): path.read_bytes()
             for path in BOARD.rglob("*") if path.is_file()}
    files.update(YESTERDAY)
    for path, data in case.get("files", {}).items():
        if data is None:
            files.pop(path, None)
        else:
            files[path] = user_file(33000, month) if data == BIG_USER_FILE else data
    return files


def write_board(root, files, read_only=()):
    """Writes `files` under `root`, upper-case paths in the case of what
    exists there already; `read_only` files lose their write bits, which the
    Linux and Windows hosts take for the DOS read-only attribute."""
    for path, data in files.items():
        target = os.path.join(root, *_existing_case(root, path))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
    for path in read_only:
        os.chmod(os.path.join(root, *_existing_case(root, path)), 0o444)


def read_board(root):
    """Every file under `root`, by upper-case path."""
    files = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root).replace(os.sep, "/").upper()] = f.read()
    return files


def _existing_case(root, path):
    """`path`'s components, each as an entry of that name is spelt in `root`."""
    parts, at = [], root
    for part in path.split("/"):
        names = os.listdir(at) if os.path.isdir(at) else []
        part = next((name for name in names if name.upper() == part), part)
        parts.append(part)
        at = os.path.join(at, part)
    return parts


def expected_board(case, files, month):
    """What the board must hold after the run: on a success the new bulletins
    instead of yesterday's, on a failure just what it held before."""
    from expected import bulletins
    if case["status"] != 0:
        return files
    clr, bbs = bulletins(month_entries(files["WORK/SFUSERS.DAT"], month))
    return dict(files, **{"DISPLAY/BULLET2.CLR": clr, "DISPLAY/BULLET2.BBS": bbs})
