/*
 * Clears what an earlier run left in the globals.
 */
#include "fresh_run.h"

#include "app/bulletin.h"
#include "app/config.h"
#include "app/userscan.h"
#include "fake_console.h"
#include "support/files.h"

void FreshRun() {
  // Discards scripted keys too, so script them after this call.
  fake::Reset();
  Configuration = {};
  CurrentMonth = {};
  ScreenLines = 0;
  AnyEntry = false;
}
