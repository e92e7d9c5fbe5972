#include "app/startup.h"

#include <string>

#include "app/bulletin.h"
#include "app/config.h"
#include "app/userscan.h"
#include "support/console.h"
#include "support/files.h"

namespace {

const ShortString<9> DayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};

// The banner's lines go out in one write: a terminal draws it at once, and a
// nightly run makes one call instead of one per line.
void WriteStartupBanner() {
  StdOutWrite(StartupBannerLines);
}

}  // namespace

ShortString<> FirstArgument(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  auto isGap = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  std::size_t start = 0;
  while (start < tail.size() && isGap(tail[start])) ++start;
  std::size_t end = start;
  while (end < tail.size() && !isGap(tail[end])) ++end;
  return ShortString<>(std::string_view(tail).substr(start, end - start));
}

RunMode ChooseRunMode(const ShortString<>& firstArgument) {
  if (firstArgument == ShortString<>("/c") || firstArgument == ShortString<>("/C")) {
    return RunMode::Setup;
  }
  return RunMode::Generate;
}

void WriteDateLine() {
  SystemDate today = ReadSystemDate();
  ConsoleWrite("Today is ");
  ConsoleWrite(DayNames[today.DayOfWeek].View());
  ConsoleWriteLine(", " + std::to_string(today.Month) + "/" + std::to_string(today.Day) + "/" +
                   std::to_string(today.Year));
}

bool FileExists(const ShortString<>& name) {
  return FindEntry(name.View(), kReadOnlyEntry | kHiddenEntry | kSystemEntry | kVolumeLabel |
                                    kDirectoryEntry | kArchiveEntry);
}

void AlarmTone() {
  StartTone(800);
  Wait(150);
  StartTone(600);
  Wait(100);
  StopTone();
}

void ShowMissingConfigurationNotice() {
  AlarmTone();
  AlarmTone();
  ClearScreen();
  MoveCursor(2, 10);
  SetTextColour(12);
  ConsoleWriteLine("\xFE");
  MoveCursor(3, 10);
  SetTextColour(15);
  ConsoleWriteLine("MORVANE.CFG was not found!");
  MoveCursor(2, 11);
  ConsoleWriteLine("Please run this program with a command line of MORVANE /C ");
  ConsoleWriteLine("To create/edit your configurations file!");
  MoveCursor(2, 25);
}

void GenerateBulletins() {
  ComputeCurrentMonth();
  OpenBulletins();
  ScanUsers();
  FinishBulletins();
}

int RunMorvane(int argc, char** argv) {
  InitConsole();
  WriteStartupBanner();
  WriteDateLine();
  const RunMode mode = ChooseRunMode(FirstArgument(argc, argv));
  // Before any file is touched: a run as root goes only where the board's
  // own account may.
  TakeBoardRights(ConfigurationFileName, mode == RunMode::Generate);
  if (mode == RunMode::Setup) {
    RunSetup();
    return 0;
  }
  if (!FileExists(ConfigurationFileName)) {
    ShowMissingConfigurationNotice();
    return 0;
  }
  SweepLeftovers(ConfigurationFileName);  // what a killed set-up left
  LoadConfiguration();
  GenerateBulletins();
  return 0;
}
