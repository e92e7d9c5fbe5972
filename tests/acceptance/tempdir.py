"""A fresh temporary directory for each test, with whole-file helpers; it
needs nothing of the host under test, so every suite can build on it."""

import os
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


def release_zip(test):
    """The release zip that CPack makes from the build under test (CPACK,
    CPACK_CONFIG and PACKAGE in the environment), open, in a directory of its
    own that goes when `test` ends."""
    out = tempfile.mkdtemp(prefix="morvane-package-")
    test.addCleanup(shutil.rmtree, out, True)
    subprocess.run([os.environ["CPACK"], "-G", "ZIP", "-B", out, "--config",
                    os.environ["CPACK_CONFIG"]], check=True, capture_output=True, timeout=120)
    package = zipfile.ZipFile(os.path.join(out, os.environ["PACKAGE"]))
    test.addCleanup(package.close)
    return package
