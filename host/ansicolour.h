// DOS colours and ANSI colours. DOS numbers its eight colours by the bits
// blue 1, green 2, red 4; ANSI by red 1, green 2, blue 4. One table serves
// both ways, as the change of order only swaps the blue and red bits.
#pragma once

inline constexpr int kAnsiColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI colour 0-7 (as in ESC[30m to ESC[37m) of a DOS colour, whose
// bright bit (8) is ignored.
constexpr int AnsiColour(int dosColour) {
  return kAnsiColourOrder[dosColour & 7];
}

// The DOS colour 0-7 of an ANSI colour 0-7.
constexpr int DosColour(int ansiColour) {
  return kAnsiColourOrder[ansiColour & 7];
}

// The SGR number that sets the foreground to a DOS colour 0-15: 30-37 for
// the dark ones, 90-97 for the bright.
constexpr int AnsiForeground(int dosColour) {
  return (dosColour < 8 ? 30 : 90) + AnsiColour(dosColour);
}

static_assert(DosColour(AnsiColour(1)) == 1 && AnsiColour(4) == 1 && AnsiColour(6) == 3,
              "blue and red change places; brown stays between them as yellow");
