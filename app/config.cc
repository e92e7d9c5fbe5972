/*
 * Fills the shared Configuration either from the operator's answers or from the saved file. Both
 * directions must keep the same order of three lines, since a value is known only by its position.
 * Saving goes through a new file that is closed and then committed, while loading leaves the file
 * unchanged.
 */
#include "app/config.h"

#include "support/console.h"
#include "support/files.h"

ConfigurationValues Configuration;

namespace {

ShortString<> AskQuestion(const char* question, const char* example) {
  ConsoleWriteLine(question);
  ConsoleWriteLine(example);
  return ReadConsoleLine();
}

}  // namespace

void RunSetup() {
  PrepareKeyboard();
  ClearScreen();
  Configuration.ScreenBase = AskQuestion("Please enter the path and screen name to create",
                                         "Example.. C:\\SF\\display\\bullet2");
  ConsoleWriteLine();
  Configuration.BbsName = AskQuestion("Please enter your BBS name", "Example.. Tarnwick BBS");
  ConsoleWriteLine();
  Configuration.WorkDir =
      AskQuestion("Please enter your Spitfire work directory", "Example.. C:\\SF\\WORK");

  static TextFile file;
  // Reached only after the third answer, so input that ends earlier leaves the old file untouched.
  CreateTextFile(file, ConfigurationFileName);
  WriteLine(file, Configuration.ScreenBase.View());
  WriteLine(file, Configuration.BbsName.View());
  WriteLine(file, Configuration.WorkDir.View());
  CloseTextFile(file);
  CommitTextFile(file);

  ConsoleWriteLine();
  ConsoleWriteLine("Thank you for using Brenix's Birthday Bulletin!");
}

void LoadConfiguration(TextFile& file) {
  if (!IsOpen(file)) OpenTextFile(file, ConfigurationFileName);
  Configuration.ScreenBase = ReadLine(file);
  Configuration.BbsName = ReadLine(file);
  Configuration.WorkDir = ReadLine(file);
}
