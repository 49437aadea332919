// The program's entry point; the whole start-up lives in the application
// library (RunApplication).
#include <windows.h>

#include "app/shell/app_entry.h"
#include "base/startup_trace.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  MarkStartupPhase(kPhaseProcessStart);
  return RunApplication(instance, commandLine);
}
