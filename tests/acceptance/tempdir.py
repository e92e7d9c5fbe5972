"""A fresh temporary directory for each test, with whole-file helpers; it
needs nothing of the host under test, so every suite can build on it."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile


class TempDirTest(unittest.TestCase):
    """Each test gets a fresh directory, removed afterwards."""

    PREFIX = "morvane-acceptance-"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.PREFIX)
        self.addCleanup(self._remove)

    def _remove(self):
        # Read-only fixtures must become writable again to be removed.
        for root, dirs, files in os.walk(self.dir):
            for name in dirs + files:
                if not os.path.islink(os.path.join(root, name)):
                    os.chmod(os.path.join(root, name), 0o755)
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def listing(self, sub=""):
        return sorted(os.listdir(self.path(sub)) if sub else os.listdir(self.dir))


def release_zip(test, name=None):
    """The release zip that CPack makes from the build under test (CPACK,
    CPACK_CONFIG and PACKAGE in the environment), or the one of them called
    `name`, open, in a directory of its own that goes when `test` ends."""
    out = tempfile.mkdtemp(prefix="morvane-package-")
    test.addCleanup(shutil.rmtree, out, True)
    subprocess.run([os.environ["CPACK"], "-G", "ZIP", "-B", out, "--config",
                    os.environ["CPACK_CONFIG"]], check=True, capture_output=True, timeout=120)
    package = zipfile.ZipFile(os.path.join(out, name or os.environ["PACKAGE"]))
    test.addCleanup(package.close)
    return package


# Markdown's and HTML's markup, none of which a README.TXT may show.
_MARKUP = {
    "heading": rb"(?m)^#",
    "code span or fence": rb"`",
    "strong emphasis": rb"\*\*|__",
    "emphasis": rb"(?<![\w*])\*[^\s*][^*\r\n]*\*(?![\w*])|(?<!\w)_[^_\s][^_\r\n]*_(?!\w)",
    "link or picture": rb"\]\(|!\[",
    "table": rb"(?m)^ *\|.*\| *\r?$|\| *:?-{3,}",
    "HTML tag": rb"(?i)</?(img|a|p|br|div|span|b|i|em|strong|code|pre|table|tr|td|h[1-6])\b[^>]*>",
    "HTML entity": rb"&(#[0-9]+|[a-z]+);",
    "backslash escape": rb"\\[`*_|#\[\]]",
}


# The README's headings that are not a zip's, in README.TXT's upper case:
# the Linux sections and the developers'.
NOT_IN_ZIPS = [b"WHAT CALLERS SEE", b"ON A FRESH DEBIAN MACHINE", b"INSTALL ON DEBIAN",
               b"RUNNING AS ROOT", b"TERMINALS AND SIGNALS ON LINUX", b"DOS PATHS ON LINUX",
               b"FOR DEVELOPERS"]


def check_readme_text(test, text, section, left_out):
    """Checks a zip's README.TXT: CR LF line ends, nothing but printable
    ASCII (what DOS's TYPE shows as it is, whatever the code page), no
    Markdown or HTML markup, and the sysop's part for the host: its own
    `section` heading and set-up, none of the headings in `left_out`, and no
    building."""
    lines = text.split(b"\r\n")
    test.assertEqual(lines[-1], b"", "README.TXT does not end with CR LF")
    for number, line in enumerate(lines[:-1], 1):
        bad = [byte for byte in line if not 0x20 <= byte <= 0x7E]
        test.assertEqual(bad, [], f"README.TXT line {number} holds bytes {bad}: {line!r}")
    for name, pattern in _MARKUP.items():
        test.assertIsNone(re.search(pattern, text), f"README.TXT shows a {name}")
    test.assertIn(b"\r\n" + section + b"\r\n\r\n", text)
    test.assertIn(b"MORVANE /C", text)
    for heading in left_out:
        test.assertNotIn(b"\r\n" + heading + b"\r\n", text)
    test.assertNotIn(b"cmake", text)


LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")


def check_licence_texts(test, package, notices):
    """Checks a zip's LICENSE.TXT (the project's licence, with CR LF line
    ends) and NOTICES.TXT (printable ASCII with CR LF line ends, holding each
    of `notices`)."""
    with open(LICENSE, "rb") as f:
        licence = f.read()
    test.assertIn(b"MIT License", licence)
    test.assertEqual(package.read("LICENSE.TXT"), licence.replace(b"\n", b"\r\n"))
    text = package.read("NOTICES.TXT")
    test.assertTrue(text.endswith(b"\r\n"))
    test.assertNotIn(b"\n", text.replace(b"\r\n", b""))
    test.assertTrue(all(0x20 <= byte <= 0x7E for byte in text.replace(b"\r\n", b"")))
    for notice in notices:
        test.assertIn(notice, text.replace(b"\r\n", b" "))
