"""pyte's terminal as an ANSI.SYS screen: what a DOS console shows for the
program's bytes, used to check screens on both hosts."""

import pyte


class AnsiSysScreen(pyte.Screen):
    """pyte's screen with the two ANSI.SYS sequences it lacks: ESC[s saves
    the cursor position and ESC[u restores it (the position only)."""

    def save_position(self, *args, **kwargs):
        self.saved_position = (self.cursor.x, self.cursor.y)

    def restore_position(self, *args, **kwargs):
        x, y = getattr(self, "saved_position", (0, 0))
        self.cursor.x, self.cursor.y = x, y


class AnsiSysStream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, s="save_position", u="restore_position")


# pyte's colour names in DOS order; bold makes colours 8-15.
DOS_COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


def render(data, columns=80, rows=25):
    screen = AnsiSysScreen(columns, rows)
    AnsiSysStream(screen).feed(data)
    return screen
