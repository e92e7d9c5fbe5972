// MORVANE.CFG: three lines, the bulletin base name, the board's name and the
// board's work directory, exactly as the operator typed them.
#pragma once

#include "support/files.h"
#include "support/short_string.h"

struct ConfigurationValues {
  ShortString<> ScreenBase;  // path and base name of the bulletins; .clr and .bbs are added
  ShortString<> BbsName;     // kept in the file only; nothing shows it
  ShortString<> WorkDir;     // holds sfusers.dat
};

// The file's name: set-up creates it under this name and both runs look for
// it under this name first, then in any letter case.
inline constexpr const char* ConfigurationFileName = "MORVANE.CFG";

// Held for the whole run.
extern ConfigurationValues Configuration;

// Asks the three questions on the console and writes MORVANE.CFG. The old
// file stays as it was until the new one is complete.
void RunSetup();

// Fills Configuration from MORVANE.CFG: three lines, each cut to 255
// characters, a missing line giving an empty value. `file` holds the file
// when the start of the run opened it (a run as root reads the very file it
// judged, TakeBoardRights); closed, it is opened here by its name. Either
// way it is only read, and left for the process exit to close.
void LoadConfiguration(TextFile& file);
