// The program's entry point; the whole start-up lives in the application
// library (RunApplication).
#include <windows.h>

#include "app/shell/app_entry.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  return RunApplication(instance, commandLine);
}
