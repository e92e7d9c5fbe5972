// The run from start to end: banner, date line, choice of run mode, the
// missing-configuration notice, and the hand-over to set-up or generation.
#pragma once

#include <array>
#include <string_view>

#include "support/short_string.h"

enum class RunMode { Setup, Generate };

// The start-up banner, 21 pieces of CP437 bytes, each a line of its own.
extern const std::array<std::string_view, 21> StartupBanner;
// The same pieces, each followed by its line end, as one text: what the run
// writes, in one piece.
extern const std::string_view StartupBannerLines;

// One whole run; returns the exit status. Failures end the process earlier
// with their own status (see RunTimeError).
int RunMorvane(int argc, char** argv);

// The first word of the command tail (the arguments joined by blanks);
// words are separated by runs of bytes 0x20 and below. Empty when none.
ShortString<> FirstArgument(int argc, char** argv);

// Setup for exactly "/c" or "/C"; Generate for anything else.
RunMode ChooseRunMode(const ShortString<>& firstArgument);

// "Today is Monday, 3/6/1995" on the console.
void WriteDateLine();

// True when a directory entry of that name exists, of any kind (mask 0x3F).
bool FileExists(const ShortString<>& name);

// 800 Hz for 150 ms, then 600 Hz for 100 ms, then silence.
void AlarmTone();

// Tells the operator how to create the missing configuration file.
void ShowMissingConfigurationNotice();

// Takes the month, writes both bulletins from the user file.
void GenerateBulletins();
