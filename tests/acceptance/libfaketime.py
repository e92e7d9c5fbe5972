"""The libfaketime that sets a program's clock in the tests: the one of this
machine's own architecture. A machine may hold another's too (wine32 brings
the i386 one); preloaded into a 64-bit program, that one only makes the
loader complain on standard error of every run, and the clock stays real."""

import atexit
import functools
import os
import shutil
import subprocess
import tempfile


def _multiarch():
    """This machine's multiarch name, such as "x86_64-linux-gnu", as its
    compiler tells it, or else dpkg-architecture."""
    for command in (["gcc", "-print-multiarch"], ["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]):
        try:
            name = subprocess.run(command, capture_output=True, text=True,
                                  check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            continue
        if name:
            return name
    raise RuntimeError("cannot tell this machine's multiarch name: neither "
                       "'gcc -print-multiarch' nor 'dpkg-architecture -qDEB_HOST_MULTIARCH' "
                       "gave one")


def _readable_copy(library):
    """A copy of a library of the build that every account may load: the
    build may lie where only its owner can go (a clone in /root). Removed
    when the suite ends."""
    folder = tempfile.mkdtemp(prefix="morvane-clock-")
    atexit.register(shutil.rmtree, folder, True)
    os.chmod(folder, 0o755)
    return shutil.copy(library, folder)


@functools.cache
def path():
    """The path of the library to preload; raises, saying what to install,
    when this architecture's library is missing. A program built for
    another processor names that one's multiarch in MORVANE_MULTIARCH; a
    build whose time_t libfaketime cannot reach names the library that
    stands in for it in MORVANE_FAKETIME_LIBRARY."""
    if os.environ.get("MORVANE_FAKETIME_LIBRARY"):
        return _readable_copy(os.environ["MORVANE_FAKETIME_LIBRARY"])
    multiarch = os.environ.get("MORVANE_MULTIARCH") or _multiarch()
    library = f"/usr/lib/{multiarch}/faketime/libfaketime.so.1"
    if not os.path.isfile(library):
        raise RuntimeError(f"{library} is missing: the tests set the clock with libfaketime "
                           f"of the program's architecture, {multiarch} (Debian package "
                           "libfaketime of that architecture; faketime brings this machine's)")
    return library
