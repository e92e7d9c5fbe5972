// morvane: the birthday bulletin generator. All the work is in the library.
#include <exception>
#include <string>

#include "app/startup.h"
#include "support/runtime.h"

int main(int argc, char** argv) {
#if __cpp_exceptions
  try {
    EndRun(RunMorvane(argc, argv));
  } catch (const std::exception& error) {
    // Only memory running out can get here; it ends the run as any failure
    // does, with the old files in place, as Turbo Pascal's heap overflow did.
    RunTimeError(203, CallSite::Here(), std::string("out of memory: ") + error.what());
  }
#else
  // Without exceptions the host ends the run with error 203 itself.
  EndRun(RunMorvane(argc, argv));
#endif
}
