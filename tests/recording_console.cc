/*
 * Console operations append strings to one shared list, so a test can check both what was done and
 * in what order. Input runs the other way: a test queues lines in keyboard and ReadConsoleLine
 * takes them from the front. This state is global and outlives a test, so call Reset between
 * tests.
 */
#include "recording_console.h"

#include <string>

namespace recording {

std::vector<std::string> events;
std::deque<std::string> keyboard;
SystemDate today{1995, 3, 6, 1};

void Reset() {
  events.clear();
  keyboard.clear();
  today = {1995, 3, 6, 1};
}

std::vector<std::string> EventsOf(const std::string& kind) {
  std::vector<std::string> texts;
  for (const auto& event : events) {
    // The space ends the kind, so "std" does not match "stdout x", while "line" turns "line abc"
    // into "abc".
    if (event.rfind(kind + " ", 0) == 0) texts.push_back(event.substr(kind.size() + 1));
    // A bare event such as "clear" yields an empty string, so the result's size still counts it.
    if (event == kind) texts.emplace_back();
  }
  return texts;
}

}  // namespace recording

using recording::events;

void InitConsole() {
  events.push_back("init");
}
void ConsoleWrite(std::string_view text) {
  events.push_back("write " + std::string(text));
}
void ConsoleWriteLine(std::string_view text) {
  events.push_back("line " + std::string(text));
}
void ConsoleWriteHostLine(std::string_view text) {
  events.push_back("line " + std::string(text));
}
void ClearScreen() {
  events.push_back("clear");
}
void MoveCursor(int column, int row) {
  events.push_back("move " + std::to_string(column) + "," + std::to_string(row));
}
void SetTextColour(int colour) {
  events.push_back("colour " + std::to_string(colour));
}
void StartTone(int hertz) {
  events.push_back("tone " + std::to_string(hertz));
}
void Wait(int milliseconds) {
  // Only recorded, with no real delay.
  events.push_back("wait " + std::to_string(milliseconds));
}
void StopTone() {
  events.push_back("stop");
}
void PrepareKeyboard() {
  events.push_back("keyboard");
}
void StdOutWriteLine(std::string_view bytes, CallSite) {
  events.push_back("stdout " + std::string(bytes));
}
SystemDate ReadSystemDate() {
  return recording::today;
}

ShortString<> ReadConsoleLine() {
  events.emplace_back("read");
  // EndRun throws, so front() is never reached on an empty queue; the "read" event is already
  // logged by then.
  if (recording::keyboard.empty()) EndRun(255);
  ShortString<> line(recording::keyboard.front());
  recording::keyboard.pop_front();
  return line;
}
