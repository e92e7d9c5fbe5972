"""The Windows program starts on the oldest Windows it is made for: XP SP3 for
the 32-bit one, XP x64 for the 64-bit one. Wine provides every function of
every Windows, so running the program cannot show that; its import table
can. Windows refuses at start a program that imports a function its DLLs do
not export, or asks for a later subsystem version than its own. Every import
of the built program (MORVANE_EXE) is held against windows-imports.txt."""

import os
import struct
import unittest

EXE = os.environ["MORVANE_EXE"]
LIST = os.path.join(os.path.dirname(__file__), "windows-imports.txt")

# Per processor: the PE machine number, the Windows that each list entry's
# first Windows must be within, and the subsystem version of that floor.
FLOORS = {
    "x86": (0x14C, {"NT4", "2000", "XP"}, (5, 1)),
    "x64": (0x8664, {"NT4", "2000", "XP", "2003", "XP-x64"}, (5, 2)),
}


class PeImage:
    """The parts of a PE file that decide whether Windows starts it: the
    processor, the subsystem version, and the imports (plain and delayed),
    as (DLL, function name) pairs, or (DLL, "#<ordinal>")."""

    def __init__(self, data):
        self.data = data
        pe = self.u32(0x3C)
        if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        (self.machine, sections, _, self.symbol_table, self.symbol_count, optional_size,
         _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = self.u16(optional)
        if magic not in (0x10B, 0x20B):
            raise ValueError("unknown optional header %#x" % magic)
        self.wide = magic == 0x20B
        self.image_base = self.u64(optional + 24) if self.wide else self.u32(optional + 28)
        self.subsystem_version = (self.u16(optional + 48), self.u16(optional + 50))
        directories = optional + (112 if self.wide else 96)
        count = self.u32(directories - 4)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        self.section_names = []
        for i in range(sections):
            header = optional + optional_size + 40 * i
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, header + 8)
            self.sections.append((address, max(size, raw_size), raw))
            name = data[header:header + 8].rstrip(b"\0").decode("latin-1")
            if name.startswith("/"):
                # A long name, in the string table after the symbols.
                at = self.symbol_table + 18 * self.symbol_count + int(name[1:])
                name = data[at:data.index(b"\0", at)].decode("latin-1")
            self.section_names.append(name)

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def u64(self, at):
        return struct.unpack_from("<Q", self.data, at)[0]

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError("address %#x is in no section" % rva)

    def string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def names(self, dll, table):
        """The functions of one DLL, from its import name table at `table`."""
        size, ordinal_bit = (8, 1 << 63) if self.wide else (4, 1 << 31)
        at = self.offset(table)
        while True:
            entry = self.u64(at) if self.wide else self.u32(at)
            if entry == 0:
                return
            if entry & ordinal_bit:
                yield dll, "#%d" % (entry & 0xFFFF)
            else:
                yield dll, self.string((entry & 0x7FFFFFFF) + 2)  # past the hint
            at += size

    def resource(self, *path):
        """The data of the resource at `path` (type, name): its first language's."""
        base = self.offset(self.directories[2][0])
        at = base
        for wanted in (*path, None):
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            entries = [struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                       for i in range(named + numbered)]
            found = [target for key, target in entries if wanted is None or key == wanted]
            if not found:
                raise ValueError("no resource %r" % (path,))
            at = base + (found[0] & 0x7FFFFFFF)
            if not found[0] & 0x80000000:
                break
        rva, size = struct.unpack_from("<II", self.data, at)
        return self.data[self.offset(rva):self.offset(rva) + size]

    def version_info(self):
        """The version resource: the fixed part's file and product versions,
        as (major, minor, patch, build), and its strings."""
        def block(at):
            length, value_length, kind = struct.unpack_from("<HHH", data, at)
            end, key_end = at + length, at + 6
            while data[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = data[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            value = data[value_at:value_at + value_length * (2 if kind == 1 else 1)]
            children, child = [], (value_at + len(value) + 3) & ~3
            while child < end:
                children.append(block(child))
                child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
            return key, kind, value, children

        data = self.resource(16, 1)  # RT_VERSION, VS_VERSION_INFO
        key, _, fixed, children = block(0)
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        if key != "VS_VERSION_INFO" or signature != 0xFEEF04BD:
            raise ValueError("not a version resource")
        split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        strings = {}
        for name, _, _, tables in children:
            if name == "StringFileInfo":
                for _, _, _, entries in tables:
                    for entry, _, text, _ in entries:
                        strings[entry] = text.decode("utf-16-le").rstrip("\0")
        return split(file_ms, file_ls), split(product_ms, product_ls), strings

    def imports(self):
        found = []
        rva = self.directories[1][0] if len(self.directories) > 1 else 0
        while rva:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if not (lookup or name or thunks):
                break
            found += self.names(self.string(name), lookup or thunks)
            rva += 20
        # Delayed imports: a missing one stops the program at its first call.
        rva = self.directories[13][0] if len(self.directories) > 13 else 0
        while rva:
            attributes, name, _, _, lookup = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if not name:
                break
            base = 0 if attributes & 1 else self.image_base  # old tables hold addresses
            found += self.names(self.string(name - base), lookup - base)
            rva += 32
        return found


def read_list(path=LIST):
    """windows-imports.txt as {(processor, DLL in lower case, name): first Windows}."""
    entries = {}
    with open(path) as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            processors, dll, name, first = fields
            for processor in (("x86", "x64") if processors == "both" else (processors,)):
                entries[processor, dll.lower(), name] = first
    return entries


def refused(processor, imports, entries):
    """The imports that the processor's floor lacks, each with why."""
    _, floor, _ = FLOORS[processor]
    reasons = []
    for dll, name in imports:
        first = entries.get((processor, dll.lower(), name))
        if first is None:
            reasons.append("%s!%s: not in windows-imports.txt" % (dll, name))
        elif first not in floor:
            reasons.append("%s!%s: first in Windows %s" % (dll, name, first))
    return reasons


def processor_of(image):
    for processor, (machine, _, _) in FLOORS.items():
        if image.machine == machine:
            return processor
    raise ValueError("machine %#x is neither x86 nor x64" % image.machine)


class Imports(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with open(EXE, "rb") as f:
            cls.image = PeImage(f.read())
        cls.processor = processor_of(cls.image)

    def test_every_import_is_in_the_oldest_windows(self):
        imports = self.image.imports()
        # The reader found the table: a program imports its C runtime and kernel32.
        self.assertTrue({"kernel32.dll", "msvcrt.dll"} <= {dll.lower() for dll, _ in imports}, imports)
        self.assertEqual(refused(self.processor, imports, read_list()), [],
                         "%s would not start on Windows %s" %
                         (EXE, "XP SP3" if self.processor == "x86" else "XP x64"))

    def test_asks_for_no_later_subsystem_than_the_oldest_windows(self):
        _, _, floor = FLOORS[self.processor]
        self.assertLessEqual(self.image.subsystem_version, floor)


class TheCheckItself(unittest.TestCase):
    """The check refuses what the oldest Windows lacks, whatever the list says."""

    def test_refusals(self):
        entries = read_list()
        cases = [
            # (processor, imports, refused)
            ("x86", [("KERNEL32.dll", "CloseHandle"), ("msvcrt.dll", "malloc")], []),
            ("x86", [("kernel32.DLL", "CloseHandle")], []),
            ("x86", [("KERNEL32.dll", "GetTickCount64")],
             ["KERNEL32.dll!GetTickCount64: first in Windows Vista"]),
            ("x64", [("KERNEL32.dll", "CompareStringOrdinal")],
             ["KERNEL32.dll!CompareStringOrdinal: first in Windows Vista"]),
            ("x86", [("KERNEL32.dll", "RtlVirtualUnwind")],
             ["KERNEL32.dll!RtlVirtualUnwind: not in windows-imports.txt"]),
            ("x64", [("msvcrt.dll", "_setjmp3")], ["msvcrt.dll!_setjmp3: not in windows-imports.txt"]),
            ("x64", [("api-ms-win-crt-runtime-l1-1-0.dll", "_initterm")],
             ["api-ms-win-crt-runtime-l1-1-0.dll!_initterm: not in windows-imports.txt"]),
            ("x86", [("ucrtbase.dll", "malloc")], ["ucrtbase.dll!malloc: not in windows-imports.txt"]),
            ("x86", [("KERNEL32.dll", "#42")], ["KERNEL32.dll!#42: not in windows-imports.txt"]),
        ]
        for processor, imports, expected in cases:
            with self.subTest(processor=processor, imports=imports):
                self.assertEqual(refused(processor, imports, entries), expected)

    def test_every_entry_names_a_known_windows(self):
        known = {"NT4", "2000", "XP", "2003", "XP-x64", "Vista"}
        for key, first in read_list().items():
            self.assertIn(first, known, key)


if __name__ == "__main__":
    unittest.main()
