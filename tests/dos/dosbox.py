"""Runs one DOS program in Debian's DOSBox, headless, and collects the result.

A run happens in a temporary directory: the program, SCRDUMP.EXE and the
fixture files go on drive C: (a mounted folder) or, for real DOS attributes,
on drive A: (a 1.44 MB FAT floppy image made with mtools). A generated batch
file clears the screen, runs the program with standard input and output
redirected to files or left on the keyboard and screen, writes the exact exit
status through an IF ERRORLEVEL ladder, and runs SCRDUMP to copy the text
screen, cursor and video mode. DOSBox quits when the batch file ends, so a run
takes as long as it needs; the timeout only guards against a program that
never ends.

DOSBox cannot be typed into headlessly, so the keys an operator would press
are stored in the BIOS keyboard buffer by STAGE.EXE just before the program
starts, or by its resident hook at the first DOS call of a given function
while the program runs. STAGE also sets the video mode the program finds.

DOSBox takes the DOS date from the host's clock at its start: `date` preloads
libfaketime, this machine's own (libfaketime.py), to set it. Names that DOS
creates on a mounted folder come out in upper case, so the files are handed
back under upper-case names.

SCRDUMP.EXE and STAGE.EXE are taken from the environment variables SCRDUMP
and STAGE. The harness's own files on the drive (RUN.BAT, SCRDUMP.EXE,
STAGE.EXE, *.$$$) and the program itself are left out of the files handed
back.
"""

import dataclasses
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

# The shared helpers of the acceptance suites.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "acceptance"))
import libfaketime  # noqa: E402

SCREEN_COLUMNS = 80
SCREEN_ROWS = 25
# Emulated instructions per millisecond: fixed, so that a run's timing is the
# same on any host.
CYCLES = 20000
TIMEOUT_SECONDS = 120

_BATCH = "RUN.BAT"
_STDIN = "STDIN.$$$"
_STDOUT = "STDOUT.$$$"
_STATUS = "STATUS.$$$"
_SCREEN = "SCREEN.$$$"
_SCRDUMP = "SCRDUMP.EXE"
_STAGE = "STAGE.EXE"
_UNSTAGED = "unstaged"  # the status file's words when STAGE refused
_HARNESS_FILES = {_BATCH, _STDIN, _STDOUT, _STATUS, _SCREEN, _SCRDUMP, _STAGE}

# BIOS keys (scan code high, character low) that are not characters.
ENTER = 0x1C0D
BACKSPACE = 0x0E08
ESCAPE = 0x011B
CTRL_C = 0x2E03
CTRL_BREAK = 0x0000
# The keys of a US keyboard: (first scan code, characters, with Shift).
_KEY_ROWS = [(0x02, "1234567890-=", "!@#$%^&*()_+"), (0x10, "qwertyuiop[]", "QWERTYUIOP{}"),
             (0x1E, "asdfghjkl;'`", 'ASDFGHJKL:"~'), (0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"),
             (0x39, " ", " ")]
_CONTROL_KEYS = {"\r": ENTER, "\b": BACKSPACE, "\x1b": ESCAPE, "\x03": CTRL_C}
# The most keys the BIOS buffer holds.
KEY_BUFFER = 15

_CONFIG = f"""[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=fixed {CYCLES}
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[joystick]
joysticktype=none
[dos]
keyboardlayout=none
"""


class DosBoxError(Exception):
    """DOSBox did not run the batch file to its end."""


def typed(text):
    """The BIOS keys for `text` typed on a US keyboard; CR is Enter, BS
    Backspace, ESC Esc and ETX (\\x03) Ctrl-C."""
    keys = []
    for character in text:
        if character in _CONTROL_KEYS:
            keys.append(_CONTROL_KEYS[character])
            continue
        scan = next(first + row.index(character) for first, plain, shifted in _KEY_ROWS
                    for row in (plain, shifted) if character in row)
        keys.append(scan << 8 | ord(character))
    return keys


@dataclasses.dataclass
class Screen:
    """The 80x25 text screen: characters (CP437 decoded), attributes, cursor,
    and the video mode it was in."""

    rows: list  # 25 strings of 80 characters
    attributes: list  # 25 bytes objects of 80 attributes
    cursor: tuple  # (column, row), from 0
    mode: int  # 3 for 80x25 colour text

    @classmethod
    def decode(cls, dump):
        size = SCREEN_COLUMNS * SCREEN_ROWS * 2
        if len(dump) != size + 3:
            raise DosBoxError(f"screen dump of {len(dump)} bytes, not {size + 3}")
        rows, attributes = [], []
        for row in range(SCREEN_ROWS):
            line = dump[row * SCREEN_COLUMNS * 2:(row + 1) * SCREEN_COLUMNS * 2]
            rows.append(line[0::2].decode("cp437"))
            attributes.append(bytes(line[1::2]))
        return cls(rows, attributes, (dump[size], dump[size + 1]), dump[size + 2])

    def cell(self, column, row):
        """(character, attribute) at a cell, from 0."""
        return self.rows[row][column], self.attributes[row][column]


@dataclasses.dataclass
class Result:
    status: int  # the exit status, 0 to 255
    stdout: bytes  # standard output, when it was redirected
    screen: Screen
    files: dict  # upper-case DOS path ("WORK/SFUSERS.DAT") -> contents
    read_only: set  # upper-case paths with the read-only attribute (floppy only)
    attributes: dict  # upper-case path -> its attribute letters among "AHRS" (floppy only)
    log: str  # DOSBox's own messages


def _stage_words(keys, key_at_call, video_mode):
    """STAGE.EXE's command tail ("" for none): the mode, the keys, the hook."""
    words = [] if video_mode is None else [f"M{video_mode:02X}"]
    words += [f"K{key:04X}" for key in keys]
    if key_at_call is not None:
        function, key = key_at_call
        words.append(f"A{function:02X}{key:04X}")
    return " ".join(words)


def _batch(drive, program, arguments, stdin, stdout, stage):
    """The batch file: the stage, the run, the status ladder, the screen dump."""
    command = f"{program} {arguments}".rstrip()
    if program.endswith(".BAT"):
        command = f"call {command}"  # a batch file started without CALL never returns
    if stdin is not None:
        command += f" < {_STDIN}"
    if stdout:
        command += f" > {_STDOUT}"
    # A batch file run by the program may change the directory: back to the root.
    lines = ["@echo off", f"{drive}:", "cd \\", "cls"]
    if stage:  # after CLS, which sets the text mode again
        lines += [f"{_STAGE} {stage}", "if errorlevel 1 goto unstaged"]
    lines += [command, "cd \\"]
    lines += [f"if errorlevel {n} goto s{n}" for n in range(255, -1, -1)]
    for n in range(255, -1, -1):
        lines += [f":s{n}", f"echo {n} >{_STATUS}", "goto dump"]
    lines += [":unstaged", f"echo {_UNSTAGED} >{_STATUS}"]
    lines += [":dump", f"{_SCRDUMP} {_SCREEN}"]
    return "\r\n".join(lines) + "\r\n"


def _collect(folder):
    """Every file under `folder`, by upper-case relative path."""
    files = {}
    for path in sorted(pathlib.Path(folder).rglob("*")):
        if path.is_file():
            files[path.relative_to(folder).as_posix().upper()] = path.read_bytes()
    return files


def _mtools(*arguments, env):
    subprocess.run(arguments, check=True, env=env, capture_output=True)


def run(program, arguments="", *, stdin=None, stdout=True, files=None, read_only=(),
        attributes=None, floppy=False, date=None, damage=None, keys=(), key_at_call=None, video_mode=None):
    """Runs `program` (a host path to a DOS .EXE, or a .BAT) in DOSBox.

    stdin: bytes for redirected standard input, or None for the keyboard.
    keys: BIOS keys (scan code << 8 | character; see `typed`) waiting in the
        keyboard buffer when the program starts, at most KEY_BUFFER.
    key_at_call: (DOS function, key): the key is typed at the program's first
        INT 21h call with that function number in AH.
    video_mode: the BIOS video mode the program starts in.
    stdout: redirect standard output to a file (else it goes to the screen).
    files: {DOS path with / separators: bytes} put on the drive first.
    read_only: paths among `files` given the read-only attribute; needs floppy.
    attributes: {path among `files`: letters among "AHS"}: the archive, hidden
        and system attributes those files have, exactly; needs floppy.
    floppy: run from a FAT floppy image on A: instead of a folder on C:.
    date: "YYYY-MM-DD HH:MM:SS" for the DOS clock, through libfaketime.
    damage: called with the floppy image's bytes (a bytearray) to change them
        before the run; needs floppy.
    """
    if (read_only or attributes) and not floppy:
        raise ValueError("a mounted folder keeps no attributes: use floppy=True")
    if len(keys) > KEY_BUFFER:
        raise ValueError(f"the BIOS keyboard buffer holds {KEY_BUFFER} keys, not {len(keys)}")
    scrdump = os.environ["SCRDUMP"]
    stage = _stage_words(keys, key_at_call, video_mode)
    name = pathlib.Path(program).name.upper()
    with tempfile.TemporaryDirectory(prefix="morvane-dosbox-") as work:
        work = pathlib.Path(work)
        drive = work / "drive"
        drive.mkdir()
        shutil.copyfile(program, drive / name)
        shutil.copyfile(scrdump, drive / _SCRDUMP)
        if stage:
            shutil.copyfile(os.environ["STAGE"], drive / _STAGE)
        for path, contents in (files or {}).items():
            (drive / path).parent.mkdir(parents=True, exist_ok=True)
            (drive / path).write_bytes(contents)
        if stdin is not None:
            (drive / _STDIN).write_bytes(stdin)
        letter = "A" if floppy else "C"
        (drive / _BATCH).write_bytes(_batch(letter, name, arguments, stdin, stdout, stage).encode())
        (work / "dosbox.conf").write_text(_CONFIG)

        # HOME in the work directory keeps DOSBox's and mtools' own files there.
        env = dict(os.environ, HOME=str(work), SDL_VIDEODRIVER="dummy",
                   SDL_AUDIODRIVER="dummy", MTOOLS_SKIP_CHECK="1")
        image = work / "drive.img"
        if floppy:
            _mtools("mformat", "-C", "-f", "1440", "-i", str(image), "::", env=env)
            _mtools("mcopy", "-s", "-i", str(image), *map(str, drive.iterdir()), "::", env=env)
            for path in read_only:
                _mtools("mattrib", "-i", str(image), "+r", f"::{path}", env=env)
            for path, letters in (attributes or {}).items():
                flags = [("+" if letter in letters else "-") + letter.lower() for letter in "AHS"]
                _mtools("mattrib", "-i", str(image), *flags, f"::{path}", env=env)
            if damage is not None:
                contents = bytearray(image.read_bytes())
                damage(contents)
                image.write_bytes(contents)
            mount = f"imgmount a {image} -t floppy"
        else:
            mount = f"mount c {drive}"
        run_env = dict(env)
        if date is not None:
            run_env.update(LD_PRELOAD=libfaketime.path(), FAKETIME=f"@{date}")
        try:
            done = subprocess.run(
                ["dosbox", "-conf", str(work / "dosbox.conf"), "-c", mount,
                 "-c", f"call {letter}:\\{_BATCH}", "-c", "exit"],
                cwd=work, env=run_env, capture_output=True, timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired as expired:
            raise DosBoxError(f"DOSBox still running after {TIMEOUT_SECONDS} s") from expired
        log = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")

        read_only_found = set()
        attributes_found = {}
        if floppy:
            shutil.rmtree(drive)
            drive.mkdir()
            _mtools("mcopy", "-s", "-n", "-i", str(image), "::*", str(drive), env=env)
            listing = subprocess.run(["mattrib", "-/", "-i", str(image), "::"], check=True,
                                     env=env, capture_output=True, text=True).stdout
            for line in listing.splitlines():
                flags, _, path = line.partition("::/")
                if path:
                    attributes_found[path.upper()] = "".join(sorted(set(flags) - {" "}))
                if path and "R" in flags:
                    read_only_found.add(path.upper())
        found = _collect(drive)
        if _STATUS not in found or _SCREEN not in found:
            raise DosBoxError(f"the batch file did not finish; DOSBox said:\n{log}")
        if found[_STATUS].split()[0] == _UNSTAGED.encode():
            raise DosBoxError(f"STAGE.EXE refused {stage!r}")
        return Result(
            status=int(found[_STATUS].split()[0]),
            stdout=found.get(_STDOUT, b""),
            screen=Screen.decode(found[_SCREEN]),
            files={path: data for path, data in found.items() if path not in _HARNESS_FILES
                   and path != name},
            read_only=read_only_found,
            attributes=attributes_found,
            log=log)
