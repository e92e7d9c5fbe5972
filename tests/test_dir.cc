#include "test_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// The directories alive in this process. A death test's child re-runs its
// test and ends with exit(), which skips the destructors: it removes its own
// directories on the way out, but never those of the parent it was forked from.
struct LiveDir {
  std::string path;
  pid_t owner;
};
std::vector<LiveDir>& LiveDirs() {
  static auto* dirs = new std::vector<LiveDir>;  // outlives every exit handler
  return *dirs;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  // Restore write bits so read-only fixtures can be removed too.
  for (auto& entry : fs::recursive_directory_iterator(path, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path, ignored);
}

void RemoveDirsLeftAtExit() {
  for (const LiveDir& dir : LiveDirs()) {
    if (dir.owner == getpid()) RemoveTree(dir.path);
  }
}

}  // namespace

TestDir::TestDir() {
  static const bool registered = std::atexit(RemoveDirsLeftAtExit) == 0;
  (void)registered;
  std::random_device random;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() / ("morvane-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = candidate.string();
      break;
    }
  }
  LiveDirs().push_back({path_, getpid()});
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

TestDir::~TestDir() {
  fs::current_path(previous_);
  RemoveTree(path_);
  std::erase_if(LiveDirs(), [&](const LiveDir& dir) { return dir.path == path_; });
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool PathExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

std::string ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}
