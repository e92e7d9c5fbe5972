// morvane: the birthday bulletin generator. All the work is in the library.
#include "app/startup.h"
#include "support/console.h"

int main(int argc, char** argv) {
  EndRun(RunMorvane(argc, argv));
}
