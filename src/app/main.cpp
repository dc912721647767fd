// Program entry. A GUI-subsystem program: no console, no arguments read.
#include <windows.h>

#include "app/startup.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return tarvo::run_program(); }
