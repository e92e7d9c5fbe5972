"""README.TXT made from a small README: what each kind of markup becomes,
which sections each host gets, and what stops the build."""

import unittest

from readme_text import ReadmeError, readme_text


def readme(dos_body, title_body="Intro."):
    """A README with every section a zip takes, the DOS one holding `dos_body`."""
    return f"""# tool \u2014 a title

{title_body}

## What callers see

<img src="docs/banner.png" width="1280" alt="The banner">

## Install

    cmake --preset release

## Windows

Windows text.

## DOS

{dos_body}

## Usage

Usage text.

### Screens and keys

Keys text.

### Exit statuses

Statuses text.

### What the bulletins show

Bulletins text.

### DOS paths on Linux

Linux text.

## For developers

- [docs/building.md](docs/building.md)
"""


def dos_section(text):
    """The lines of README.TXT's DOS section, without its heading."""
    lines = text.decode("ascii").split("\r\n")
    start = lines.index("DOS") + 2
    return lines[start:lines.index("USAGE") - 1]


class Markup(unittest.TestCase):

    def test_each_kind_of_markup_becomes_plain_text(self):
        cases = [
            ("code span", "Run `MORVANE /C` once.", ["Run MORVANE /C once."]),
            ("emphasis", "It is **untested**, *really*; MORVANE_DRIVES stays.",
             ["It is untested, really; MORVANE_DRIVES stays."]),
            ("link", "See [docs/speed.md](docs/speed.md).", ["See docs/speed.md."]),
            ("picture", "![The bulletin](docs/bulletin.png)", []),
            ("escape", r"A \*star\* and `C:\SF\WORK`.", [r"A *star* and C:\SF\WORK."]),
            ("look-alikes", "1.1\u00d7 \u2013 \u201cquoted\u201d\u2026 5 \u00b5s",
             ['1.1x - "quoted"... 5 us']),
            ("code block", "    MORVANE.EXE > NUL\n    IF ERRORLEVEL 1 GOTO FAILED",
             ["    MORVANE.EXE > NUL", "    IF ERRORLEVEL 1 GOTO FAILED"]),
            ("wrapped paragraph", "word " * 20 + "`MORVANE /C < ANSWERS.TXT` end",
             ["word " * 14 + "word", "word word word word word MORVANE /C < ANSWERS.TXT end"]),
            ("list", "- one `a b`\n  continued\n- two\n\n1. first",
             ["- one a b continued", "- two", "", "1. first"]),
            ("table", "| Status | Meaning |\n|---|---|\n| 2 | File not found |\n"
                      "| 101 | A pipe, as in `morvane \\| head -1`, " + "long " * 12 + "|",
             ["  Status  Meaning", "  2       File not found",
              "  101     A pipe, as in morvane | head -1, " + "long " * 6 + "long",
              "          " + "long " * 4 + "long"]),
        ]
        for name, markdown, expected in cases:
            with self.subTest(name):
                self.assertEqual(dos_section(readme_text(readme(markdown), "dos")), expected)

    def test_a_block_for_some_hosts_only(self):
        body = ("Everyone.\n\n<!-- only linux -->\nOn Linux, `cron`.\n\n"
                "<!-- only dos windows -->\nOn DOS and Windows.\n\n"
                "<!-- only windows -->\nOn Windows.\n\nEveryone again.")
        self.assertEqual(dos_section(readme_text(readme(body), "dos")),
                         ["Everyone.", "", "On DOS and Windows.", "", "Everyone again."])

    def test_stops_on_what_it_cannot_show(self):
        cases = [
            ("a character without a look-alike", readme("caf\u00e9"), "dos", r"U\+00E9"),
            ("a table of three columns", readme("| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |"),
             "dos", "two columns"),
            ("a missing section", readme("x").replace("## DOS", "## Elsewhere"), "dos", "'DOS'"),
            ("an unknown host", readme("x"), "os2", "os2"),
            ("a block for an unknown host", readme("<!-- only os2 -->\nx"), "dos", "unknown host"),
        ]
        for name, markdown, host, said in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ReadmeError, said):
                    readme_text(markdown, host)


class Hosts(unittest.TestCase):

    def test_each_zip_has_the_sysops_part_for_its_host(self):
        for host, own, other in [("dos", "DOS", "WINDOWS"), ("windows", "WINDOWS", "DOS")]:
            with self.subTest(host):
                text = readme_text(readme("DOS text."), host)
                self.assertTrue(text.endswith(b"\r\n"))
                self.assertNotIn(b"\n", text.replace(b"\r\n", b""))
                headings = [line for line in text.decode("ascii").split("\r\n")
                            if line.isupper()]
                self.assertEqual(headings, ["TOOL - A TITLE", own, "USAGE", "SCREENS AND KEYS",
                                            "EXIT STATUSES", "WHAT THE BULLETINS SHOW"])
                self.assertNotIn(other.encode(), text.split(b"\r\n"))
                self.assertNotIn(b"cmake", text)


if __name__ == "__main__":
    unittest.main()
