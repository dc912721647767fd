/*
 * Looks up a process's image path by id through a cache shared under one lock. A hit is returned
 * only while its process still runs; otherwise the process is opened and queried with the lock
 * released, and the result is stored under a second lock. The sweep removes ended entries that no
 * lookup has come across.
 */
#include "os/win32/process_paths.hpp"

#include <array>
#include <unordered_map>

#include "base/win32/handle.hpp"
#include "log/locks.hpp"

namespace tarvo::win32 {

namespace {

constexpr DWORD kPathUnits = 1024;

struct Entry {
  UniqueHandle process;  // SYNCHRONIZE: signalled once the process has ended
  FILETIME created{};
  std::wstring path;
};

using Cache = Guarded<std::unordered_map<DWORD, Entry>>;

Cache& cache() {
  static Cache* c = new Cache();  // lives until the process ends
  return *c;
}

// A zero timeout makes this a poll; a failed wait also counts as ended, so such an entry is
// dropped.
bool has_ended(HANDLE process) { return WaitForSingleObject(process, 0) != WAIT_TIMEOUT; }

bool same_time(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

std::optional<std::wstring> process_image_path(DWORD pid) {
  auto& c = cache();
  {
    auto entries = c.lock();
    if (auto it = entries->find(pid); it != entries->end()) {
      if (!has_ended(it->second.process.get())) return it->second.path;
      entries->erase(it);  // ended: its id may name another process now
    }
  }
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (!process) return std::nullopt;
  std::array<wchar_t, kPathUnits> buffer{};
  DWORD size = kPathUnits;
  if (!QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size) || size == 0) return std::nullopt;
  Entry entry;
  FILETIME exited, kernel, user;
  GetProcessTimes(process.get(), &entry.created, &exited, &kernel, &user);
  entry.path.assign(buffer.data(), size);
  entry.process = std::move(process);
  std::wstring path = entry.path;
  auto entries = c.lock();
  auto [it, inserted] = entries->try_emplace(pid, std::move(entry));
  // Another thread may have stored this id while the lock was free. try_emplace leaves `entry`
  // unmoved when the key exists, so its creation time can still be compared and it can replace an
  // entry for a different process.
  if (!inserted && !same_time(it->second.created, entry.created)) it->second = std::move(entry);
  return path;
}

void sweep_process_paths() {
  auto& c = cache();
  auto entries = c.lock();
  std::erase_if(*entries, [](const auto& e) { return has_ended(e.second.process.get()); });
}

}  // namespace tarvo::win32
