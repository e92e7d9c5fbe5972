#!/usr/bin/env python3
"""Makes the README.TXT of a zip from README.md: the sysop's part for one
host, as text that DOS's TYPE and Notepad show as it is.

The text holds the title and introduction and the sections named for the host
in SECTIONS, in the README's order. Markdown's markup goes: headings become
upper-case lines, code spans and emphasis lose their marks, links keep their
text, pictures and HTML go, tables of two columns become a list with hanging
lines, paragraphs and list items are wrapped anew, and indented code stays as
it is. Typographic characters become their ASCII look-alikes; any other
character outside printable ASCII is an error, as is a section that is not
found, so the build stops rather than ship a garbled or short text. Lines end
in CR LF. A block whose first line is the comment "<!-- only HOST... -->" is
for those hosts' README alone (linux, windows or dos): README.TXT leaves it
out for any other.

Usage: readme_text.py windows|dos README.md README.TXT
"""

import re
import sys
import textwrap

WIDTH = 78

SYSOP_SECTIONS = ["Usage", "Screens and keys", "Exit statuses", "What the bulletins show"]
SECTIONS = {
    "windows": ["Windows", *SYSOP_SECTIONS],
    "dos": ["DOS", *SYSOP_SECTIONS],
}

# Characters outside ASCII that have a plain look-alike.
ASCII_LOOKALIKES = {
    "\u2014": "-",  # em dash
    "\u2013": "-",  # en dash
    "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"',
    "\u2026": "...",
    "\u00d7": "x",  # multiplication sign
    "\u00a0": " ",  # no-break space
    "\u00b5": "u",  # micro sign
}


class ReadmeError(Exception):
    pass


def sections(markdown):
    """The README as (level, heading, lines) in order; the part before the
    first heading of level 2 is level 1, under the title's heading."""
    found = []
    for line in markdown.split("\n"):
        match = re.match(r"(#{1,6}) (.*)", line)
        if match:
            found.append((len(match.group(1)), match.group(2).strip(), []))
        elif found:
            found[-1][2].append(line)
        elif line.strip():
            raise ReadmeError("README.md: text before its title")
    return found


# Stands for a space inside a code span until the text is wrapped, so that a
# command is never split across two lines.
UNBROKEN_SPACE = "\0"


def plain_inline(text):
    """Text without inline markup: code spans keep their contents as they
    are, unbroken; elsewhere emphasis marks, links, pictures and HTML tags go
    and backslash escapes become their characters."""
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) >= 2:
            out.append(part[1:-1].replace(" ", UNBROKEN_SPACE))
            continue
        # An escaped character is kept out of the way of the markup below.
        part = re.sub(r"\\([\\`*_{}\[\]()#+\-.!|<>])", lambda m: chr(0xE000 + ord(m.group(1))),
                      part)
        part = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", part)
        part = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", part)
        part = re.sub(r"<[A-Za-z/][^>]*>", "", part)
        part = re.sub(r"\*\*(.+?)\*\*", r"\1", part)
        part = re.sub(r"(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])", r"\1", part)
        part = re.sub("[\uE000-\uE07F]", lambda m: chr(ord(m.group(0)) - 0xE000), part)
        out.append(part)
    return "".join(out)


def table_cells(line):
    """The cells of a table row: split at the pipes that are not escaped, an
    escaped one being a pipe in its cell, in a code span too."""
    body = line.strip()
    body = body[1:-1] if body.endswith("|") and not body.endswith("\\|") else body[1:]
    return [cell.strip().replace("\\|", "|") for cell in re.split(r"(?<!\\)\|", body)]


def table(lines):
    """A table of two columns as a list: the first column, then the second
    wrapped, its later lines hanging under it."""
    rows = [table_cells(line) for line in lines]
    if len(rows) < 2 or not all(re.fullmatch(r":?-+:?", c) for c in rows[1]):
        raise ReadmeError("README.md: a table without its header's rule")
    rows = [rows[0]] + rows[2:]
    if any(len(row) != 2 for row in rows):
        raise ReadmeError("README.md: README.TXT takes tables of two columns only")
    rows = [[plain_inline(c) for c in row] for row in rows]
    indent = max(len(row[0]) for row in rows) + 4
    out = []
    for term, text in rows:
        out += textwrap.wrap(text, WIDTH, initial_indent=(" " * 2 + term).ljust(indent),
                             subsequent_indent=" " * indent, break_on_hyphens=False,
                             break_long_words=False)
    return out


def blocks(lines):
    """The blocks of a section's lines: runs of lines between blank ones."""
    block = []
    for line in lines + [""]:
        if line.strip():
            block.append(line)
        elif block:
            yield block
            block = []


def list_items(block):
    """A list's items, each as its marker and its text on one line."""
    items = []
    for line in block:
        match = re.match(r"(- |\d+\. )(.*)", line)
        if match:
            items.append([match.group(1), match.group(2)])
        elif items and line.startswith(" "):
            items[-1][1] += " " + line.strip()
        else:
            raise ReadmeError(f"README.md: a list line that belongs to no item: {line!r}")
    return items


def wrapped(text, first="", rest=""):
    return textwrap.wrap(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                         break_on_hyphens=False, break_long_words=False)


HOSTS = ["linux", "windows", "dos"]


def for_host(block, host):
    """The block without its host comment, or None when the comment names
    other hosts only."""
    match = re.fullmatch(r"<!-- only ((?:\w+ ?)+) -->", block[0].strip())
    if not match:
        return block
    named = match.group(1).split()
    unknown = [name for name in named if name not in HOSTS]
    if unknown:
        raise ReadmeError(f"README.md: a block for an unknown host: {block[0]!r}")
    return block[1:] if host in named and block[1:] else None


def section_text(heading, lines, host):
    """The text of one section for `host`, its heading first."""
    out = [plain_inline(heading).upper(), ""]
    for block in blocks(lines):
        block = for_host(block, host)
        if block is None:
            continue
        if all(line.startswith("    ") for line in block):
            out += block  # code, as it is
        elif block[0].startswith("|"):
            out += table(block)
        elif block[0].startswith("<") or block[0].startswith("!["):
            continue  # a picture: nothing to show in text
        elif re.match(r"- |\d+\. ", block[0]):
            for marker, text in list_items(block):
                out += wrapped(plain_inline(text), marker, " " * len(marker))
        else:
            out += wrapped(plain_inline(" ".join(line.strip() for line in block)))
        out.append("")
    return [line.replace(UNBROKEN_SPACE, " ") for line in out]


def to_ascii(text):
    """The text with look-alikes in place; an error names any other
    character that is not printable ASCII."""
    text = "".join(ASCII_LOOKALIKES.get(c, c) for c in text)
    for number, line in enumerate(text.split("\n"), 1):
        for c in line:
            if not " " <= c <= "~":
                raise ReadmeError(f"README.TXT line {number}: {c!r} (U+{ord(c):04X}) is not "
                                  "plain ASCII and has no look-alike")
    return text


def readme_text(markdown, host):
    """README.TXT for `host` from the README's Markdown, as bytes."""
    if host not in SECTIONS:
        raise ReadmeError(f"no README.TXT for host {host!r}")
    found = sections(markdown)
    if not found or found[0][0] != 1:
        raise ReadmeError("README.md: no title")
    wanted = SECTIONS[host]
    missing = [name for name in wanted if name not in [heading for _, heading, _ in found]]
    if missing:
        raise ReadmeError("README.md: no section " + ", ".join(repr(m) for m in missing))
    out = []
    for level, heading, lines in found:
        if level == 1 or heading in wanted:
            out += section_text(heading, lines, host)
    while out and not out[-1]:
        out.pop()
    text = to_ascii("\n".join(line.rstrip() for line in out) + "\n")
    return text.replace("\n", "\r\n").encode("ascii")


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__.strip().split("\n")[-1])
    host, source, target = argv[1:]
    with open(source, encoding="utf-8") as f:
        markdown = f.read()
    try:
        text = readme_text(markdown, host)
    except ReadmeError as error:
        sys.exit(f"readme_text.py: {error}")
    with open(target, "wb") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
