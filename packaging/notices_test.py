"""The licence texts made from LICENSE and the notices: the zips' texts and
the Debian copyright file say the same, each in its own form."""

import os
import re
import unittest

from notices import NoticeError, copyright_file, installed_notices, notices, notices_text

LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "LICENSE")


def paragraphs(text):
    """Text as its paragraphs, each with its words joined by single spaces."""
    return [" ".join(p.split()) for p in re.split(r"\n\s*\n", text) if p.strip()]


class Texts(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with open(LICENSE, encoding="ascii") as f:
            cls.licence = f.read()

    def test_the_copyright_file_holds_the_licence_and_the_same_notices(self):
        for program, static in [("linux-static", True), ("linux", False)]:
            with self.subTest(program):
                text = copyright_file(program, self.licence, "2.36-9").decode()
                # deb822: fields, continuation lines after one space, an empty
                # line inside a field as " .", paragraphs between empty lines.
                for line in text.split("\n"):
                    self.assertRegex(line, r"^(|[A-Z][\w-]*: .*| \S.*)$")
                stanzas = [re.findall(r"(?m)^([A-Z][\w-]*): ", stanza)
                           for stanza in text.strip().split("\n\n")
                           if self.assertRegex(stanza, r"^[A-Z]") is None]
                self.assertEqual(stanzas[0][:3], ["Format", "Upstream-Name", "Upstream-Contact"])
                self.assertEqual(stanzas[1:], [["Files", "Copyright", "License"]])
                self.assertIn("License: Expat\n", text)
                unfolded = re.sub(r"\n \.?", "\n", text)
                grant = self.licence.split("\n\n", 2)[2]
                self.assertIn(" ".join(grant.split()), " ".join(unfolded.split()))
                self.assertEqual("Comment:" in text, static)
                self.assertEqual("linked statically" in " ".join(text.split()), static)
                if static:
                    comment = unfolded.split("Comment: ", 1)[1].split("\nFiles:", 1)[0]
                    self.assertEqual(paragraphs(comment),
                                     paragraphs(notices(program, "2.36-9")))

    def test_the_zips_texts_are_ascii_with_cr_lf_and_say_what_each_program_holds(self):
        cases = [
            ("windows", ["GCC Runtime Library Exception", "Zope Public License",
                         "Lucent Technologies", "Lockless Inc."], ["GNU C Library"]),
            ("dos", ["nothing in it is anyone else's"], ["GCC", "mingw"]),
        ]
        for program, said, unsaid in cases:
            with self.subTest(program):
                text = notices_text(program)
                self.assertTrue(text.endswith(b"\r\n"))
                self.assertNotIn(b"\n", text.replace(b"\r\n", b""))
                words = " ".join(text.decode("ascii").split())
                for words_said in said:
                    self.assertIn(words_said, words)
                for words_unsaid in unsaid:
                    self.assertNotIn(words_unsaid, words)

    def test_a_plain_installs_notices_are_the_packages_beside_license_with_lf_ends(self):
        text = installed_notices("linux-static", "2.36-9").decode("ascii")
        self.assertNotIn("\r", text)
        self.assertTrue(text.endswith("\n"))
        said = paragraphs(text)
        self.assertEqual(said[0], "NOTICES FOR MORVANE")
        self.assertIn("under the MIT licence (LICENSE)", said[1])
        self.assertNotIn("/usr/bin/morvane", text)
        # After the program's own lines, the same notices as the copyright
        # file's.
        self.assertEqual(said[2:], paragraphs(notices("linux-static", "2.36-9"))[1:])
        with self.assertRaisesRegex(NoticeError, "nothing of others'"):
            installed_notices("linux")

    def test_the_static_programs_notice_names_where_the_c_library_source_is(self):
        cases = [("2.36-9+deb12u15", "apt-get source glibc=2.36-9+deb12u15"),
                 ("2.36", "https://ftp.gnu.org/gnu/glibc/")]
        for version, said in cases:
            with self.subTest(version):
                self.assertIn(said, " ".join(notices("linux-static", version).split()))
        with self.assertRaisesRegex(NoticeError, "--glibc"):
            notices("linux-static")


if __name__ == "__main__":
    unittest.main()
