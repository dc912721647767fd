#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "base/environment.hpp"
#include "base/unicode.hpp"

namespace tarvo::env {

std::optional<std::string> get(std::string_view name) {
  const std::wstring wide_name(name.begin(), name.end());
  std::wstring value;
  // The first call asks for the size (with the terminating zero); the value
  // may change in between, so a value that grew is asked for again.
  for (DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0); size != 0;) {
    value.resize(size);
    const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    if (got < size) {
      value.resize(got);
      bool valid = true;
      std::string text = text::utf16_to_utf8(value, &valid);
      if (!valid) return std::nullopt;
      return text;
    }
    size = got;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> local_data_folder() {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(hr) && raw != nullptr && *raw != L'\0') folder = std::filesystem::path(raw);
  CoTaskMemFree(raw);  // in every case; freeing nullptr is allowed
  return folder;
}

}  // namespace tarvo::env
