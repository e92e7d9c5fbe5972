// run_in_console DUMP HOLD TITLE PROGRAM [ARGUMENTS...]
//
// A test launcher for a real Windows console window (wine's, under Xvfb).
// It makes the console an 80x25 screen in white on black (0x0F), names the
// window TITLE so that a test can find it, runs PROGRAM in the same console
// and waits for it, then writes what the program left behind to DUMP:
//
//   status N                        the program's exit status
//   cursor COLUMN ROW               1-based
//   attributes XX                   the console's colours after the run
//   modes INPUT OUTPUT -> INPUT OUTPUT   before and after the run
//   25 lines of characters, then 25 lines of 80 two-digit attributes
//
// DUMP appears whole (written beside it, then renamed), so that a test can
// wait for it. While the program runs, a file DUMP.request asks for the
// screen as it is: it is answered with DUMP.now in the same format (status
// "running"), and removed. HOLD (unless "-") is held open with no sharing
// while the program runs, as another run holding that file would. Ctrl-C
// reaches the program; this launcher survives it, where cmd.exe would close
// the window. A program still running after two minutes is ended and
// reported as such.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr SHORT kColumns = 80;
constexpr SHORT kRows = 25;
constexpr WORD kStartAttributes = 0x0F;
constexpr DWORD kLongestRunMs = 120000;
constexpr DWORD kRequestPollMs = 10;

BOOL WINAPI SurviveBreak(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

// An 80x25 buffer shown whole, blank in the start colours, cursor home.
void PrepareScreen(HANDLE screen) {
  SMALL_RECT tiny{0, 0, 0, 0};
  SetConsoleWindowInfo(screen, TRUE, &tiny);
  SetConsoleScreenBufferSize(screen, COORD{kColumns, kRows});
  SMALL_RECT whole{0, 0, kColumns - 1, kRows - 1};
  SetConsoleWindowInfo(screen, TRUE, &whole);
  SetConsoleTextAttribute(screen, kStartAttributes);
  DWORD done = 0;
  FillConsoleOutputCharacterW(screen, L' ', kColumns * kRows, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(screen, kStartAttributes, kColumns * kRows, COORD{0, 0}, &done);
  SetConsoleCursorPosition(screen, COORD{0, 0});
}

std::string Modes(HANDLE keyboard, HANDLE screen) {
  DWORD input = 0;
  DWORD output = 0;
  GetConsoleMode(keyboard, &input);
  GetConsoleMode(screen, &output);
  char text[32];
  std::snprintf(text, sizeof text, "%04lX %04lX", input, output);
  return text;
}

// The cursor, the colours and the screen's cells, in the format above.
std::string ScreenDump(HANDLE screen, const std::string& modes) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  char line[64];
  std::snprintf(line, sizeof line, "cursor %d %d\nattributes %02X\n", info.dwCursorPosition.X + 1,
                info.dwCursorPosition.Y + 1, info.wAttributes);
  std::string dump = line + ("modes " + modes + "\n");
  std::string colours;
  for (SHORT row = 0; row < kRows; ++row) {
    wchar_t characters[kColumns];
    WORD attributes[kColumns];
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, characters, kColumns, COORD{0, row}, &read);
    ReadConsoleOutputAttribute(screen, attributes, kColumns, COORD{0, row}, &read);
    dump += Utf8(std::wstring(characters, kColumns)) + "\n";
    for (WORD attribute : attributes) {
      std::snprintf(line, sizeof line, "%02X", attribute & 0xFF);
      colours += line;
    }
    colours += "\n";
  }
  return dump + colours;
}

// The command line for the program: every argument quoted.
std::wstring CommandLine(int count, wchar_t** arguments) {
  std::wstring line;
  for (int i = 0; i < count; ++i) {
    line += (i > 0 ? L" \"" : L"\"") + std::wstring(arguments[i]) + L"\"";
  }
  return line;
}

bool WriteWhole(const std::wstring& path, const std::string& text) {
  const std::wstring partial = path + L".part";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool wrote =
      ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  CloseHandle(file);
  return wrote && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Waits for the program to end, meanwhile answering each DUMP.request with
// DUMP.now (looked for every few milliseconds: wine tells no changes that
// the host makes to a directory). False when the program runs too long.
template <typename ModesNow>
bool AnswerRequestsUntilExit(HANDLE program, const std::wstring& dump, HANDLE screen,
                             ModesNow modesNow) {
  const std::wstring request = dump + L".request";
  for (DWORD waited = 0; waited < kLongestRunMs; waited += kRequestPollMs) {
    if (WaitForSingleObject(program, kRequestPollMs) == WAIT_OBJECT_0) return true;
    if (GetFileAttributesW(request.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    // Taken away first: the next request may come as soon as the answer is there.
    DeleteFileW(request.c_str());
    WriteWhole(dump + L".now", "status running\n" + ScreenDump(screen, modesNow()));
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  SetConsoleCtrlHandler(SurviveBreak, TRUE);
  SetConsoleTitleW(argv[3]);
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE keyboard =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  PrepareScreen(screen);
  const std::string modesBefore = Modes(keyboard, screen);

  HANDLE held = INVALID_HANDLE_VALUE;
  if (std::wstring(argv[2]) != L"-") {
    held = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 3;
  }
  std::wstring command = CommandLine(argc - 4, argv + 4);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 4;
  }
  const std::wstring dump = argv[1];
  std::string status;
  if (AnswerRequestsUntilExit(process.hProcess, dump, screen,
                              [&] { return modesBefore + " -> " + Modes(keyboard, screen); })) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    status = "status " + std::to_string(code) + "\n";
  } else {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    status = "status still running\n";
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  const std::string modes = modesBefore + " -> " + Modes(keyboard, screen);
  return WriteWhole(dump, status + ScreenDump(screen, modes)) ? 0 : 5;
}
