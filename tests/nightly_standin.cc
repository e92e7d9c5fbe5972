// Stands in for MORVANE.EXE in the tests of the Windows nightly batch file:
// it writes what STANDIN.TXT in the current directory says on standard error
// and ends with the status on that file's first line, in decimal or as 0x and
// eight hex digits (a status that Windows gives a program it stops, as
// 0xC0000005). Without the file it ends with status 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main() {
  std::FILE* script = std::fopen("STANDIN.TXT", "rb");
  if (!script) return 1;
  char line[512];
  if (!std::fgets(line, sizeof line, script)) return 1;
  const unsigned long status = std::strtoul(line, nullptr, 0);
  while (std::fgets(line, sizeof line, script)) std::fputs(line, stderr);
  std::fclose(script);
  std::fflush(stderr);
  ExitProcess(static_cast<UINT>(status));
}
