#include "app/startup.h"

#include <charconv>
#include <cstring>
#include <string>

#include "app/bulletin.h"
#include "app/config.h"
#include "app/userscan.h"
#include "support/console.h"
#include "support/files.h"

namespace {

constexpr std::string_view DayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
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
  // Put together in place and drawn at once, with its line end: a nightly
  // run writes nothing else to the screen.
  char line[64];
  char* out = line;
  auto put = [&out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  auto putNumber = [&out](int number) { out = std::to_chars(out, out + 12, number).ptr; };
  put("Today is ");
  put(DayNames[today.DayOfWeek]);
  put(", ");
  putNumber(today.Month);
  put("/");
  putNumber(today.Day);
  put("/");
  putNumber(today.Year);
  put("\r\n");
  ConsoleWrite(std::string_view(line, static_cast<std::size_t>(out - line)));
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
  // Before any file is touched: a run as root goes only where the one
  // account that may change the board may go, and a nightly run reads the
  // configuration it judged.
  static TextFile configuration;
  TakeBoardRights(ConfigurationFileName, mode == RunMode::Generate, configuration);
  if (mode == RunMode::Setup) {
    RunSetup();
    return 0;
  }
  if (!FileExists(ConfigurationFileName)) {
    ShowMissingConfigurationNotice();
    return 0;
  }
  SweepLeftovers(ConfigurationFileName);  // what a killed set-up left
  LoadConfiguration(configuration);
  GenerateBulletins();
  return 0;
}
