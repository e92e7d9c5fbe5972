// The least Windows program: it says that it started. The tests of a 32-bit
// build run it first, to tell a machine that cannot start 32-bit programs
// from a program that fails.
#include <cstdio>

int main() {
  std::puts("started");
  return 0;
}
