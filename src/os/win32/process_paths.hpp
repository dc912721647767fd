// The image paths of running processes, kept per process while it runs: an
// entry holds the process open (so its id cannot be reused meanwhile) with
// its creation time, and is dropped once the process has ended. Window
// listing and the hook callback share it, so a repeated look is cheap.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tarvo::win32 {

// The full image path (QueryFullProcessImageNameW, at most 1024 units), or
// nothing when the process cannot be opened or read.
std::optional<std::wstring> process_image_path(DWORD pid);

// Drops the entries of processes that have ended.
void sweep_process_paths();

}  // namespace tarvo::win32
