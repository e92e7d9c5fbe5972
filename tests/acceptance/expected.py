"""What the program must write, built here from its documented texts and
independently of the program's own tables."""

import os

# The start-up banner as the picture's drawer wrote it: CP437 characters
# shown as Unicode, ESC as \x1b. Encoded to CP437 bytes below.
BANNER_TEXT = [
    "\x1b[40m\x1b[2J\x1b[2;1H\x1b[3;1H\x1b[4;1H\x1b[5;1H\x1b[6;1H\x1b[1C\x1b[0;1m┌────── \x1b[s",
    "\x1b[u ┌──────   ▄▄▄▄▄▄\x1b[30m▄\x1b[6C\x1b[37m▄▄▄▄▄▄\x1b[30m▄  \x1b[37m▄▄▄\x1b[s",
    "\x1b[u▄▄▄\x1b[30m▄ \x1b[37m▄▄\x1b[30m▄   \x1b[37m▄▄\x1b[30m▄\x1b[7;1H\x1b[0m┌──\x1b[s  ",
    "\x1b[u\x1b[7C┌──\x1b[7C\x1b[1m█\x1b[30;47m▄▄▄▄▄\x1b[40m█\x1b[6C\x1b[37m█\x1b[s         ",
    "\x1b[u\x1b[30;47m▄▄▄▄▄\x1b[40m█  \x1b[37m█\x1b[30;47m▄▄▄▄▄\x1b[40m█ \x1b[37m█\x1b[s ",
    "\x1b[u\x1b[47m \x1b[30;40m█   \x1b[37m█\x1b[47m \x1b[30;40m█\x1b[8;1H ┌────── \x1b[s",
    "\x1b[u ┌────\x1b[5C\x1b[37m▄▄▄▄▄▄▄\x1b[30m▄\x1b[5C\x1b[37m▄▄\x1b[30m▄  \x1b[37m▄▄\x1b[s",
    "\x1b[u\x1b[30m▄ \x1b[37m▄▄▄▄▄▄\x1b[30m▄ \x1b[37;47m█ \x1b[30;40m█\x1b[37m▄▄▄\x1b[s  ",
    "\x1b[u\x1b[47m█ \x1b[30;40m█\x1b[9;1H\x1b[6C\x1b[34m┌── ┌──\x1b[7C\x1b[37m█\x1b[0m█\x1b[s ",
    "\x1b[u\x1b[1;30;47m▄▄▄▄\x1b[0m█\x1b[1;30m█\x1b[5C\x1b[37m█\x1b[0m█\x1b[1;30m█  \x1b[s  ",
    "\x1b[u\x1b[37m█\x1b[0m█\x1b[1;30m█ \x1b[37m█\x1b[0m█\x1b[1;30;47m▄▄▄\x1b[0m█\x1b[s     ",
    "\x1b[u\x1b[1;30m█ \x1b[37m█\x1b[30;47m▄▄▄\x1b[0m█\x1b[1;30;47m▄▄▄\x1b[40m█       ",
    "\x1b[10;1H \x1b[0;34m┌──────  ┌──\x1b[7C\x1b[1;37m█\x1b[0m█\x1b[1;30m█  \x1b[s   ",
    "\x1b[u\x1b[37m█\x1b[0m█\x1b[1;30m█\x1b[5C\x1b[37m█\x1b[0m█\x1b[1;30m█  \x1b[37m█\x1b[0m\x1b[s",
    "\x1b[u█\x1b[1;30m█ \x1b[37m█\x1b[0m█\x1b[1;30m█ \x1b[37m█\x1b[0m█\x1b[1;30m█    \x1b[s ",
    "\x1b[u\x1b[37m█\x1b[0m█\x1b[1;30m█\x1b[11;1H\x1b[20C\x1b[37m█\x1b[0m█\x1b[1;47m\x1b[40m\x1b[s",
    "\x1b[u\x1b[47m▀▀▀▀\x1b[0m█\x1b[1;30m█ \x1b[37m█\x1b[47m▀\x1b[30;40m█ \x1b[37m█\x1b[s   ",
    "\x1b[u\x1b[0m█\x1b[1;47m▀▀▀▀\x1b[0m█\x1b[1;30m█ \x1b[37m█\x1b[0m█\x1b[1;30m█ \x1b[s    ",
    "\x1b[u\x1b[37m█\x1b[0m█\x1b[1;30m█    \x1b[37m█\x1b[0m█\x1b[1;30m█\x1b[12;1H─────\x1b[s",
    "\x1b[u────────────── ▀▀▀▀▀▀▀▀ ▀▀▀ ▀▀▀▀▀▀▀▀ ▀▀▀ ▀▀▀    ▀▀▀      ",
    "\x1b[0m\x1b[255D",
]
BANNER = [piece.encode("cp437") for piece in BANNER_TEXT]

CRLF = b"\r\n"
LEAD_IN = b"\x05\x0c\x02\x03"
PAGE_MARKER = b"\x10"

# The program's own credit on the title row: 20 columns, bold yellow.
CREDIT_PLAIN = "Happy birthday, all!"
CREDIT_COLOUR = "\x1b[1;33m" + CREDIT_PLAIN


def _lines(texts):
    return b"".join((t if isinstance(t, bytes) else t.encode("cp437")) + CRLF for t in texts)


COLOUR_HEADER = _lines([
    LEAD_IN,
    "\x1b[40m\x1b[2J\x1b[2;1H\x1b[3;1H\x1b[0;1;30m╔" + "═" * 26 + "\x1b[s",
    "\x1b[u" + "═" * 48 + "╗        ",
    "\x1b[4;1H║  \x1b[0;35mBrenix's Spitfire Birthday Bulletin \x1b[36m\x1b[s",
    "\x1b[uv1.2\x1b[12C" + CREDIT_COLOUR + "\x1b[s  ",
    "\x1b[u\x1b[30m║\x1b[5;1H╚" + "═" * 41 + "\x1b[s",
    "\x1b[u" + "═" * 33 + "╝\x1b[6;1H\x1b[14C\x1b[0;31mTh\x1b[s",
    "\x1b[ue following users have a birthday this month\x1b[7;1H \x1b[s   ",
    "\x1b[u\x1b[1;30m" + "═" * 47 + "\x1b[s",
    "\x1b[u" + "═" * 27,
])

PLAIN_HEADER = _lines([
    " ",
    LEAD_IN,
    "╔" + "═" * 74 + "╗",
    "║  Brenix's Spitfire Birthday Bulletin v1.2" + " " * 12 + CREDIT_PLAIN + "║",
    "╚" + "═" * 74 + "╝",
    " " * 14 + "The following users have a birthday this month" + " " * 16,
    " " + "═" * 74 + " ",
    " ",
])


def _right_align_20(name):
    return name[:20] if len(name) > 20 else b" " * (20 - len(name)) + name


def bulletins(entries):
    """The two files for a list of (name, shown date) byte strings, in order."""
    clr, bbs = [COLOUR_HEADER], [PLAIN_HEADER]
    lines_on_page = 6
    for name, date in entries:
        clr.append(b"           \x1b[0;36m  " + _right_align_20(name) +
                   b"\x1b[0;32m - \x1b[0;34mWas born on \x1b[0;34m" + date + CRLF)
        bbs.append(b" " * 12 + _right_align_20(name) + b" - Was born on " + date + CRLF)
        lines_on_page += 1
        if lines_on_page == 23:
            clr.append(PAGE_MARKER + CRLF)
            bbs.append(PAGE_MARKER + CRLF)
            lines_on_page = 1
    if not entries:
        clr.append(b"\x1b[0;36m              There were no users with birthdays this month!  " + CRLF)
        bbs.append(b"               There were no users with birthdays this month! " + CRLF)
    clr.append(b" " + CRLF + b"\x1b[0m\x1b[255D" + CRLF + PAGE_MARKER + CRLF)
    bbs.append(b" " + CRLF + PAGE_MARKER + CRLF)
    return b"".join(clr), b"".join(bbs)


# A board at least this big is read in two halves at once.
SPLIT_USERS = 750000


def write_sparse_users(path, count, records):
    """A user file of `count` records, all empty (a hole in the file, so that a
    board big enough to be read in two halves costs the disk nothing) but for
    `records`, a list of (index, 315-byte record) in ascending order."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        for index, record in records:
            f.seek(index * 315)
            f.write(record)
        f.truncate(count * 315)
