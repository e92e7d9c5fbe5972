#!/usr/bin/env python3
"""The licence and the notices that go with each program, from one place.

Each program is morvane's own code, under the MIT licence in LICENSE, and
for some builds code of others that the linker put into the same file: the
C and C++ run-times. NOTICES below holds each of those parts once, with its
copyright, its licence and what the licence asks; PROGRAMS says which parts
each build holds. From them this makes:

  license LICENSE OUT          LICENSE.TXT of a zip: LICENSE with CR LF ends
  text PROGRAM OUT             NOTICES.TXT of a zip, CR LF ends
  copyright PROGRAM LICENSE OUT
                               the Debian package's copyright file, in the
                               machine-readable format: the licence as Expat,
                               the notices in its header's comment
  notices PROGRAM OUT          NOTICES of a plain install ("cmake --install")
                               of a Linux program that holds others' code:
                               the notices, LF ends, beside LICENSE

PROGRAM is linux (a dynamic Linux program), linux-static, windows or dos.
"--glibc VERSION" names the version of the C library that a static Linux
program was linked with, Debian's (2.36-9) or GNU's (2.36); its notice needs
it, to tell where the library's source is.
"""

import argparse
import sys

GCC_RUNTIME = """\
GCC'S RUN-TIME LIBRARIES (LIBSTDC++ AND LIBGCC)

Copyright (C) Free Software Foundation, Inc.

The parts of the C++ standard library (libstdc++) and of GCC's low-level
run-time (libgcc) that the program uses are under the GNU General Public
License, version 3, with the GCC Runtime Library Exception, version 3.1.
The exception lets a program that GCC compiled carry these parts under terms
of its own choosing, so they ask nothing of you beyond this notice.
{gpl}
"""

GPL_ON_DEBIAN = """\
The licence is in /usr/share/common-licenses/GPL-3, and the exception in
/usr/share/doc/libstdc++6/copyright.\
"""

GPL_ELSEWHERE = """\
The texts: https://www.gnu.org/licenses/gpl-3.0.html and
https://www.gnu.org/licenses/gcc-exception-3.1.html\
"""

GLIBC = """\
THE GNU C LIBRARY (GLIBC)

Copyright (C) Free Software Foundation, Inc., and others.

The program is linked statically, so it holds the parts of the GNU C Library
that it calls. The library is free software under the GNU Lesser General
Public License, version 2.1 or (at your option) any later version; the text
is in /usr/share/common-licenses/LGPL-2.1, and the notices of the library's
parts that are under other free licences are in /usr/share/doc/libc6/copyright.

The library's licence lets you change the library and use your changed one
with this program. A static program takes a new link for that: build morvane
again from its source, which is free under the MIT licence, on a system with
the C library you want. "cmake --preset release" links it statically against
that library as this one was; "-DMORVANE_STATIC=OFF" added to it makes a
program that uses the system's shared C library at run time, so that a new
library needs no new link at all. The source of this program is the release
of morvane whose version this package has, from where you got this package.
{glibc_source}
"""

# Where the C library's source is: Debian's source package of the version
# (a Debian version has a revision after its last "-"), or else GNU's.
GLIBC_FROM_DEBIAN = """\
The program was linked with Debian's build of the library, version {glibc};
its complete source is Debian's source package of that version
("apt-get source glibc={glibc}").\
"""

GLIBC_FROM_GNU = """\
The program was linked with the library's version {glibc}; its complete
source is at https://ftp.gnu.org/gnu/glibc/.\
"""

MINGW_RUNTIME = """\
THE MINGW-W64 RUN-TIME

Copyright (c) 2009-2016 the mingw-w64 project

The start-up code and the C library functions of the mingw-w64 run-time are
in the public domain or under the Zope Public License, version 2.1:

Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are met:

1. Redistributions in source code must retain the accompanying copyright
   notice, this list of conditions, and the following disclaimer.
2. Redistributions in binary form must reproduce the accompanying copyright
   notice, this list of conditions, and the following disclaimer in the
   documentation and/or other materials provided with the distribution.
3. Names of the copyright holders must not be used to endorse or promote
   products derived from this software without prior written permission
   from the copyright holders.
4. The right to distribute this software or to use it for any purpose does
   not give you the right to use Servicemarks (sm) or Trademarks (tm) of the
   copyright holders. Use of them is covered by separate agreement with the
   copyright holders.
5. If any files are modified, you must cause the modified files to carry
   prominent notices stating that you changed the files and the date of any
   change.

Disclaimer

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS ``AS IS'' AND ANY
EXPRESSED OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED
WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE
DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDERS BE LIABLE FOR ANY DIRECT,
INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES
(INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES;
LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON
ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT
(INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS
SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.
"""

GDTOA = """\
THE NUMBER CONVERSIONS OF THE MINGW-W64 RUN-TIME (GDTOA)

Copyright (C) 1997-2001 Lucent Technologies
Copyright (C) 2004, 2005 David M. Gay

Permission to use, copy, modify, and distribute this software and its
documentation for any purpose and without fee is hereby granted, provided
that the above copyright notice appear in all copies and that both that the
copyright notice and this permission notice and warranty disclaimer appear
in supporting documentation, and that the name of Lucent or any of its
entities, or of the author or any of his current or former employers, not be
used in advertising or publicity pertaining to distribution of the software
without specific, written prior permission.

LUCENT AND THE AUTHOR DISCLAIM ALL WARRANTIES WITH REGARD TO THIS SOFTWARE,
INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS. IN NO EVENT
SHALL LUCENT OR ANY OF ITS ENTITIES, OR THE AUTHOR OR ANY OF HIS CURRENT OR
FORMER EMPLOYERS, BE LIABLE FOR ANY SPECIAL, INDIRECT OR CONSEQUENTIAL
DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR
PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS
ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS
SOFTWARE.
"""

WINPTHREADS = """\
WINPTHREADS, THE MINGW-W64 THREADS LIBRARY

Copyright (c) 2011-2016 mingw-w64 project

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to
deal in the Software without restriction, including without limitation the
rights to use, copy, modify, merge, publish, distribute, sublicense, and/or
sell copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING
FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS
IN THE SOFTWARE.

Parts of winpthreads are derived from the Posix Threads library for
Microsoft Windows:

Copyright (c) 2010 Lockless Inc. All rights reserved.

Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are met:

* Redistributions of source code must retain the above copyright notice,
  this list of conditions and the following disclaimer.
* Redistributions in binary form must reproduce the above copyright notice,
  this list of conditions and the following disclaimer in the documentation
  and/or other materials provided with the distribution.
* Neither the name of Lockless Inc. nor the names of its contributors may be
  used to endorse or promote products derived from this software without
  specific prior written permission.

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"
AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE
ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE
LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR
CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF
SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS
INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN
CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE)
ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE
POSSIBILITY OF SUCH DAMAGE.
"""

# Each part of others' by its short name, and its notice.
PARTS = {
    "the GNU C Library (glibc)": GLIBC,
    "GCC's run-time libraries (libstdc++ and libgcc)": GCC_RUNTIME,
    "the mingw-w64 run-time": MINGW_RUNTIME,
    "the mingw-w64 run-time's number conversions (gdtoa)": GDTOA,
    "winpthreads, the mingw-w64 threads library": WINPTHREADS,
}

# Per program: its file's name, where its licence is to be read and the
# licence texts are to be found, and the parts of others that it holds.
PROGRAMS = {
    "linux": ("/usr/bin/morvane", "debian", []),
    "linux-static": ("/usr/bin/morvane", "debian", list(PARTS)[:2]),
    "windows": ("morvane.exe", "elsewhere", list(PARTS)[1:]),
    "dos": ("MORVANE.EXE", "elsewhere", []),
}

HOLDS_OTHERS = """\
{name} is morvane's own code, under the MIT licence ({licence}),
and code of others that the linker put into the same file:

{what}

Their notices, and what their licences ask, follow.
"""

ONLY_OURS = """\
{name} holds only morvane's own code, its small C run-time included, under
the MIT licence (LICENSE.TXT): nothing in it is anyone else's.
"""


class NoticeError(Exception):
    pass


def notices(program, glibc=None, name=None, licence=None):
    """The notices of `program` as text with LF ends, or "" when it holds
    nothing of others'. `name` and `licence` say how the program and the file
    of its licence are named, where not as its package or zip names them."""
    if program not in PROGRAMS:
        raise NoticeError(f"no program {program!r}")
    default_name, texts, parts = PROGRAMS[program]
    name = name or default_name
    if not parts:
        return ""
    if any(PARTS[part] is GLIBC for part in parts) and not glibc:
        raise NoticeError("the static Linux program's notices need --glibc VERSION")
    debian = texts == "debian"
    what = ";\n".join("- " + part for part in parts) + "."
    out = HOLDS_OTHERS.format(name=name, what=what,
                              licence=licence or ("below" if debian else "LICENSE.TXT"))
    for part in parts:
        source = (GLIBC_FROM_DEBIAN if glibc and "-" in glibc else GLIBC_FROM_GNU)
        out += "\n\n" + PARTS[part].format(gpl=GPL_ON_DEBIAN if debian else GPL_ELSEWHERE,
                                          glibc_source=source.format(glibc=glibc))
    return out


def notices_text(program, glibc=None):
    """NOTICES.TXT of a zip, as bytes: printable ASCII, CR LF ends."""
    name = PROGRAMS[program][0] if program in PROGRAMS else program
    body = notices(program, glibc) or ONLY_OURS.format(name=name)
    return crlf("NOTICES FOR " + name.upper() + "\n\n" + body)


def installed_notices(program, glibc=None):
    """NOTICES of a plain install, as bytes: printable ASCII, LF ends, where
    the program is bin/morvane under whatever prefix, its licence LICENSE."""
    body = notices(program, glibc, name="The program bin/morvane", licence="LICENSE")
    if not body:
        raise NoticeError(f"{program} holds nothing of others': it has no notices")
    return printable("NOTICES FOR MORVANE\n\n" + body).encode("ascii")


def printable(text):
    for number, line in enumerate(text.split("\n"), 1):
        if any(not " " <= c <= "~" for c in line):
            raise NoticeError(f"line {number} is not printable ASCII: {line!r}")
    return text


def crlf(text):
    return printable(text).replace("\n", "\r\n").encode("ascii")


def deb822_text(text):
    """Text as the continuation lines of a field: each line after a space,
    an empty line as a lone full stop."""
    return "".join(" " + (line if line.strip() else ".") + "\n"
                   for line in text.rstrip("\n").split("\n"))


MAINTAINERS = "The morvane developers <maintainers@users.noreply.c-seed-8c356b4b.example>"


def copyright_file(program, license_text, glibc=None):
    """The Debian package's copyright file, in the machine-readable format."""
    out = ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
           "Upstream-Name: morvane\n"
           f"Upstream-Contact: {MAINTAINERS}\n")
    held = notices(program, glibc)
    if held:
        # The static program's other parts are no files of this source, so
        # they are told in the header's comment rather than in a Files part.
        out += "Comment: " + deb822_text(held).lstrip()
    # The licence's text after its title and copyright lines.
    grant = license_text.split("\n\n", 2)[2]
    out += ("\nFiles: *\n"
            "Copyright: 2026 the morvane developers\n"
            "License: Expat\n" + deb822_text(grant))
    return out.encode("utf-8")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("what", choices=["license", "text", "copyright", "notices"])
    parser.add_argument("args", nargs="+")
    parser.add_argument("--glibc")
    options = parser.parse_args(argv[1:])
    try:
        if options.what == "license" and len(options.args) == 2:
            with open(options.args[0], encoding="ascii") as f:
                data = crlf(f.read())
        elif options.what == "text" and len(options.args) == 2:
            data = notices_text(options.args[0], options.glibc)
        elif options.what == "notices" and len(options.args) == 2:
            data = installed_notices(options.args[0], options.glibc)
        elif options.what == "copyright" and len(options.args) == 3:
            with open(options.args[1], encoding="ascii") as f:
                data = copyright_file(options.args[0], f.read(), options.glibc)
        else:
            parser.error("wrong number of arguments")
    except NoticeError as error:
        sys.exit(f"notices.py: {error}")
    with open(options.args[-1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
