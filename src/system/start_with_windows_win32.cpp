// The Run value in the registry: read, written and deleted through the
// current user's key, with the program's own path from GetModuleFileNameW.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>

#include <fmt/format.h>

#include "base/win32/handle.hpp"
#include "os/win32/text.hpp"
#include "system/start_with_windows.hpp"

namespace tarvo {

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The longest path a module can have (the extended-length limit).
constexpr DWORD kMaxPath = 32768;

std::string failure(std::string_view call, LSTATUS status) {
  return fmt::format("{} failed: {}", call, win32::os_error_diag(static_cast<DWORD>(status)));
}

// The program's own path, as long as it is (the buffer grows until it fits).
std::expected<std::wstring, std::string> own_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD written = GetModuleFileNameW(nullptr, path.data(), size);
    if (written == 0) return std::unexpected(failure("GetModuleFileNameW", static_cast<LSTATUS>(GetLastError())));
    if (written < size) {
      path.resize(written);
      return path;
    }
    if (size >= kMaxPath) return std::unexpected(failure("GetModuleFileNameW", ERROR_INSUFFICIENT_BUFFER));
    path.resize(std::min<DWORD>(size * 2, kMaxPath));
  }
}

// The Run value's text; none when the key or the value is missing.
std::expected<std::optional<std::wstring>, std::string> read_run_value() {
  HKEY raw = nullptr;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &raw);
  if (opened == ERROR_FILE_NOT_FOUND) return std::optional<std::wstring>{};
  if (opened != ERROR_SUCCESS) return std::unexpected(failure("RegOpenKeyExW", opened));
  const win32::UniqueRegistryKey key(raw);
  const std::wstring name(kRunValueName);
  // The value may change between the two calls: read again while it grows.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD bytes = 0;
    LSTATUS status = RegGetValueW(key.get(), nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) return std::optional<std::wstring>{};
    if (status == ERROR_UNSUPPORTED_TYPE) return std::optional<std::wstring>{std::wstring{}};  // not a text: no program
    if (status != ERROR_SUCCESS) return std::unexpected(failure("RegGetValueW", status));
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    status = RegGetValueW(key.get(), nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes);
    if (status == ERROR_MORE_DATA) continue;
    if (status == ERROR_FILE_NOT_FOUND) return std::optional<std::wstring>{};
    if (status != ERROR_SUCCESS) return std::unexpected(failure("RegGetValueW", status));
    text.resize(wcsnlen(text.c_str(), text.size()));
    return std::optional<std::wstring>{std::move(text)};
  }
  return std::unexpected(failure("RegGetValueW", ERROR_MORE_DATA));
}

}  // namespace

std::expected<bool, std::string> starts_with_windows() {
  auto value = read_run_value();
  if (!value) return std::unexpected(value.error());
  if (!*value) return false;
  auto path = own_path();
  if (!path) return std::unexpected(path.error());
  const std::wstring_view program = run_value_program(**value);
  // Paths name files without regard to letter case.
  return CompareStringOrdinal(program.data(), static_cast<int>(program.size()), path->data(),
                              static_cast<int>(path->size()), TRUE) == CSTR_EQUAL;
}

std::expected<void, std::string> set_start_with_windows(bool on) {
  const std::wstring name(kRunValueName);
  if (!on) {
    HKEY raw = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &raw);
    if (opened == ERROR_FILE_NOT_FOUND) return {};
    if (opened != ERROR_SUCCESS) return std::unexpected(failure("RegOpenKeyExW", opened));
    const win32::UniqueRegistryKey key(raw);
    const LSTATUS deleted = RegDeleteValueW(key.get(), name.c_str());
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
      return std::unexpected(failure("RegDeleteValueW", deleted));
    }
    return {};
  }
  auto path = own_path();
  if (!path) return std::unexpected(path.error());
  const std::wstring value = run_value_for(*path);
  HKEY raw = nullptr;
  const LSTATUS created = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_SET_VALUE, nullptr, &raw, nullptr);
  if (created != ERROR_SUCCESS) return std::unexpected(failure("RegCreateKeyExW", created));
  const win32::UniqueRegistryKey key(raw);
  // REG_SZ's size counts the terminating null.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  const LSTATUS set = RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
  if (set != ERROR_SUCCESS) return std::unexpected(failure("RegSetValueExW", set));
  return {};
}

}  // namespace tarvo
