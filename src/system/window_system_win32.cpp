// The Win32 window system: game windows are the visible, titled top-level
// windows of game client processes (is_game_image_path).
#include <windows.h>
#include <psapi.h>

#include <asio/steady_timer.hpp>

#include <algorithm>
#include <charconv>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/locks.hpp"
#include "log/logging.hpp"
#include "models/game_client.hpp"
#include "models/title.hpp"
#include "base/environment.hpp"
#include "base/unicode.hpp"
#include "base/win32/handle.hpp"
#include "os/win32/integrity.hpp"
#include "os/win32/process_paths.hpp"
#include "os/win32/text.hpp"
#include "os/win32/top_level.hpp"
#include "system/activation.hpp"
#include "system/elevation.hpp"
#include "system/window_choice.hpp"
#include "system/window_system.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kWindowSystemWin32Target = "tarvo_rozu::system::win";
constexpr wchar_t kLockFileName[] = L"tarvo_rozu.lock";
constexpr int kTitleUnits = 512;

// Reads a window title into `buffer` (zeroed first) and returns its length in
// UTF-16 units: 0 for an untitled window, at most 511.
int read_title(HWND hwnd, std::array<wchar_t, kTitleUnits>& buffer) {
  buffer.fill(L'\0');
  const int n = GetWindowTextW(hwnd, buffer.data(), kTitleUnits);
  return n < 0 ? 0 : n;
}

DWORD window_process(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

// Whether the process is a game client: its whole image path (from the
// shared per-process cache) by the one rule. An unreadable process is none.
bool game_process(DWORD pid) {
  const auto path = win32::process_image_path(pid);
  return path && is_game_image_path(win32::to_utf8(*path));
}

// The process of the foreground window when that window has a title of 1 to
// 511 units; 0 otherwise (no process id is 0 for a window).
DWORD titled_foreground_process() {
  HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) return 0;
  std::array<wchar_t, kTitleUnits> title;
  const int length = read_title(foreground, title);
  if (length < 1 || length > kTitleUnits - 1) return 0;
  return window_process(foreground);
}

struct Listing {
  std::vector<TabInstance> found;
  DWORD foreground_pid = 0;
};

// The cheap tests come first: visibility, the process (its path is cached),
// and the title is read only for the windows of game processes.
BOOL CALLBACK collect_game_window(HWND hwnd, LPARAM param) {
  auto& listing = *reinterpret_cast<Listing*>(param);
  try {
    if (!win32::top_level_visible(hwnd)) return TRUE;
    const DWORD pid = window_process(hwnd);
    if (!game_process(pid)) return TRUE;
    std::array<wchar_t, kTitleUnits> buffer;
    const int length = read_title(hwnd, buffer);
    if (length == 0) return TRUE;
    std::string title = win32::to_utf8(std::wstring_view(buffer.data(), static_cast<std::size_t>(length)));

    TabInstance instance;
    instance.id = pid;
    instance.char_name = extract_char_name(title);
    instance.title = std::move(title);
    instance.active = listing.foreground_pid == pid;
    listing.found.push_back(std::move(instance));
  } catch (...) {
    // Out of memory while building one entry: leave that window out.
  }
  return TRUE;
}

// A minimised window comes back as it was before: maximised when it was
// (WPF_RESTORETOMAXIMIZED), otherwise at its normal place and size. The
// client's thread carries it out when it next takes its messages: a client
// that is not answering (loading) holds neither this call nor later switches.
void restore_minimized(HWND hwnd, WindowId id) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  const bool maximized = GetWindowPlacement(hwnd, &placement) && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0;
  TZ_DEBUG(kWindowSystemWin32Target, "Restoring minimised window", log::kv("pid", id), log::kv("maximized", maximized));
  ShowWindowAsync(hwnd, maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

// Minimises each window that is not minimised already, without activating
// anything; like the restore, without waiting for the clients. Returns how
// many were asked to.
std::size_t minimize_windows(const std::vector<std::uintptr_t>& windows) {
  std::size_t count = 0;
  for (const std::uintptr_t window : windows) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (IsIconic(hwnd)) continue;
    if (ShowWindowAsync(hwnd, SW_SHOWMINNOACTIVE)) ++count;
  }
  return count;
}

// Runs the job handed to it once kActivationGrace has passed, on the
// runtime's threads (a timer of the runtime: no thread of its own); a job
// handed in meanwhile replaces the one waiting and waits anew. The minimising
// after a switch runs here: seven clients minimising at once, and the reads
// that find their windows, compete with the chosen client's activation for
// the processor and (under Wine) for the window server.
class AfterGrace {
 public:
  explicit AfterGrace(std::optional<asio::any_io_executor> executor) {
    if (executor) timer_.emplace(*executor);
  }
  AfterGrace(const AfterGrace&) = delete;
  AfterGrace& operator=(const AfterGrace&) = delete;
  ~AfterGrace() {
    std::lock_guard lock(mutex_);
    if (timer_) timer_->cancel();
  }

  // False without a runtime; the caller runs the job itself then.
  bool run_later(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!timer_) return false;
    // Setting the expiry cancels the wait of a job still waiting: it is dropped.
    timer_->expires_after(kActivationGrace);
    timer_->async_wait([job = std::move(job)](const asio::error_code& error) {
      if (!error) job();
    });
    return true;
  }

 private:
  std::mutex mutex_;
  std::optional<asio::steady_timer> timer_;
};

class Win32WindowProbe final : public WindowProbe {
 public:
  std::uint32_t pid_of(std::uintptr_t hwnd) override { return window_process(reinterpret_cast<HWND>(hwnd)); }
  bool is_visible(std::uintptr_t hwnd) override { return win32::top_level_visible(reinterpret_cast<HWND>(hwnd)); }
  int title_length(std::uintptr_t hwnd) override {
    std::array<wchar_t, kTitleUnits> buffer;
    return read_title(reinterpret_cast<HWND>(hwnd), buffer);
  }
};

class Win32ForegroundControl final : public ForegroundControl {
 public:
  bool set_foreground(std::uintptr_t window) override { return SetForegroundWindow(reinterpret_cast<HWND>(window)); }
  bool in_front(std::uintptr_t window) override {
    HWND foreground = GetForegroundWindow();
    HWND chosen = reinterpret_cast<HWND>(window);
    // No window in front: the system is between two windows while the
    // chosen window's thread takes the activation (Wine shows this at once
    // after every switch). Only another process's window in front is a refusal.
    return foreground == nullptr || foreground == chosen || window_process(foreground) == window_process(chosen);
  }
  void tap_unassigned_key() override {
    constexpr WORD kUnassignedKey = 0xE8;
    std::array<INPUT, 2> input{};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = kUnassignedKey;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
  }
  std::uint32_t foreground_thread() override {
    HWND foreground = GetForegroundWindow();
    return foreground == nullptr ? 0 : GetWindowThreadProcessId(foreground, nullptr);
  }
  std::uint32_t own_thread() override { return GetCurrentThreadId(); }
  bool attach_input(std::uint32_t from, std::uint32_t to, bool attach) override {
    return AttachThreadInput(from, to, attach ? TRUE : FALSE) != FALSE;
  }
  // BringWindowToTop without waiting for the client: the request is posted
  // to its thread (its input is not the one joined to this thread), so a
  // client that is not answering holds nothing here.
  void bring_to_top(std::uintptr_t window) override {
    SetWindowPos(reinterpret_cast<HWND>(window), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  }
  // IsHungAppWindow sends nothing to the window: it reads what the system
  // knows of its thread (no message taken for about 5 s; a ghost window).
  bool foreground_hung() override {
    HWND foreground = GetForegroundWindow();
    return foreground != nullptr && IsHungAppWindow(foreground);
  }
};

// The Windows-like test mode's foreground lock (TARVO_ROZU_REFUSE_FOREGROUND
// beside TARVO_ROZU_HOOKS_ONLY=1): the first `refusals` SetForegroundWindow
// calls of each switch are refused, as Windows refuses a program that did not
// receive the last input event and Wine never does. Everything else is the
// real system's.
class RefusingForegroundControl final : public ForegroundControl {
 public:
  RefusingForegroundControl(ForegroundControl& real, unsigned refusals) : real_(real), left_(refusals) {}
  bool set_foreground(std::uintptr_t window) override {
    if (left_ == 0) return real_.set_foreground(window);
    --left_;
    TZ_DEBUG(kWindowSystemWin32Target, "SetForegroundWindow refused by the test mode", log::kv("refusals_left", left_));
    return false;
  }
  bool in_front(std::uintptr_t window) override { return real_.in_front(window); }
  void tap_unassigned_key() override { real_.tap_unassigned_key(); }
  std::uint32_t foreground_thread() override { return real_.foreground_thread(); }
  std::uint32_t own_thread() override { return real_.own_thread(); }
  bool attach_input(std::uint32_t from, std::uint32_t to, bool attach) override {
    return real_.attach_input(from, to, attach);
  }
  void bring_to_top(std::uintptr_t window) override { real_.bring_to_top(window); }
  bool foreground_hung() override { return real_.foreground_hung(); }

 private:
  ForegroundControl& real_;
  unsigned left_;
};

// How many SetForegroundWindow calls of each switch the test mode refuses:
// TARVO_ROZU_REFUSE_FOREGROUND (a decimal up to 9) with TARVO_ROZU_HOOKS_ONLY=1;
// 0, the real system alone, otherwise.
unsigned foreground_refusals() {
  if (env::get("TARVO_ROZU_HOOKS_ONLY") != std::optional<std::string>("1")) return 0;
  const std::optional<std::string> value = env::get("TARVO_ROZU_REFUSE_FOREGROUND");
  if (!value) return 0;
  unsigned n = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), n);
  if (error != std::errc{} || end != value->data() + value->size() || n > 9) {
    TZ_WARN(kWindowSystemWin32Target, "TARVO_ROZU_REFUSE_FOREGROUND ignored: not a number from 0 to 9", log::kv("value", *value));
    return 0;
  }
  if (n > 0) TZ_INFO(kWindowSystemWin32Target, "Test mode: the first SetForegroundWindow calls of each switch are refused", log::kv("refusals", n));
  return n;
}

// A level read from a token as the elevation rule takes it: a refusal of
// the process or its token is itself a sign of a higher level.
IntegrityReading integrity_reading(const std::expected<std::uint32_t, DWORD>& level) {
  if (level) return IntegrityReading::of(*level);
  return level.error() == ERROR_ACCESS_DENIED ? IntegrityReading::denied() : IntegrityReading::unavailable();
}

// This program's own level, read once at start and logged: the log says how
// the bar was started.
IntegrityReading own_integrity() {
  const IntegrityReading own = integrity_reading(win32::own_integrity_level());
  TZ_INFO(kWindowSystemWin32Target, "Integrity level of this program", log::kv("level", reading_name(own)));
  return own;
}

// The Windows-like test mode's elevated clients (TARVO_ROZU_ELEVATED_CLIENTS
// beside TARVO_ROZU_HOOKS_ONLY=1): texts separated by ';'. Wine runs every
// process at the high level; the test mode reports the levels of a player's
// Windows instead: this program and the clients at the medium level, as
// started normally, and a client whose image path holds one of the texts, in
// any letter case, at the high level, as run as administrator. Lower-cased;
// none otherwise (the levels read are the system's).
std::vector<std::string> elevated_client_marks() {
  if (env::get("TARVO_ROZU_HOOKS_ONLY") != std::optional<std::string>("1")) return {};
  const std::optional<std::string> value = env::get("TARVO_ROZU_ELEVATED_CLIENTS");
  if (!value) return {};
  std::vector<std::string> marks;
  for (const std::string_view piece : text::split(*value, ';')) {
    if (!piece.empty()) marks.push_back(text::to_lower(piece));
  }
  if (!marks.empty()) {
    TZ_INFO(kWindowSystemWin32Target,
            "Test mode: this program and the clients are taken to run at the medium level, the clients whose image "
            "path holds one of these at the high level",
            log::kv("marks", *value));
  }
  return marks;
}

// When this program last switched to or from each process, for a second:
// the system's reactions to those switches (a taskbar button that blinks)
// are this program's doing, not the client's.
class RecentSwitches {
 public:
  static constexpr std::chrono::milliseconds kKept{1000};
  using Clock = std::chrono::steady_clock;

  void note(std::optional<WindowId> from, WindowId to, Clock::time_point now) {
    auto at = at_.lock();
    std::erase_if(*at, [&](const auto& entry) { return now - entry.second >= kKept; });
    if (from) (*at)[*from] = now;
    (*at)[to] = now;
  }
  std::optional<Clock::time_point> last_with(WindowId id) {
    auto at = at_.lock();
    const auto it = at->find(id);
    if (it == at->end()) return std::nullopt;
    return it->second;
  }

 private:
  Guarded<std::unordered_map<WindowId, Clock::time_point>> at_;
};

BOOL CALLBACK collect_window(HWND hwnd, LPARAM param) {
  try {
    reinterpret_cast<std::vector<std::uintptr_t>*>(param)->push_back(reinterpret_cast<std::uintptr_t>(hwnd));
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

// The user's temporary directory as the system reports it (with its trailing
// backslash): GetTempPath2W where kernel32 has it, GetTempPathW otherwise.
std::expected<std::wstring, DWORD> temp_directory() {
  using GetTempPath2Fn = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const auto get_temp_path2 = [] {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return kernel32 == nullptr ? nullptr
                               : reinterpret_cast<GetTempPath2Fn>(
                                     reinterpret_cast<void*>(GetProcAddress(kernel32, "GetTempPath2W")));
  }();

  std::array<wchar_t, MAX_PATH + 1> buffer{};
  const DWORD n = get_temp_path2 != nullptr ? get_temp_path2(static_cast<DWORD>(buffer.size()), buffer.data())
                                            : GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n == 0) return std::unexpected(GetLastError());
  if (n > buffer.size()) return std::unexpected(static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  return std::wstring(buffer.data(), n);
}

class Win32InstanceLock final : public InstanceLock {
 public:
  explicit Win32InstanceLock(win32::UniqueHandle file) : file_(std::move(file)) {}

 private:
  win32::UniqueHandle file_;
};

class Win32WindowSystem final : public WindowSystem, public std::enable_shared_from_this<Win32WindowSystem> {
 public:
  Win32WindowSystem(std::optional<asio::any_io_executor> executor, unsigned refusals, IntegrityReading own_level,
                    std::vector<std::string> elevated_marks)
      : refusals_(refusals),
        own_level_(elevated_marks.empty() ? own_level : IntegrityReading::of(integrity::kMedium)),
        elevated_marks_(std::move(elevated_marks)),
        after_grace_(std::move(executor)) {}

  std::vector<TabInstance> find_tab_instances() override {
    Listing listing;
    listing.foreground_pid = titled_foreground_process();
    if (!win32::enum_top_level_windows(collect_game_window, reinterpret_cast<LPARAM>(&listing))) {
      TZ_ERROR(kWindowSystemWin32Target, "Failed to enumerate windows: {}", win32::os_error_diag(GetLastError()));
    }
    win32::sweep_process_paths();
    return std::move(listing.found);
  }

  void focus_process_window(WindowId id, FocusOptions options) override {
    // A newer switch decides what is minimised: an older one's minimising
    // still waiting is dropped.
    const std::uint64_t switch_number = ++switches_;
    std::vector<std::uintptr_t> windows;
    windows.reserve(256);
    if (!win32::enum_top_level_windows(collect_window, reinterpret_cast<LPARAM>(&windows))) {
      TZ_ERROR(kWindowSystemWin32Target, "Failed to enumerate windows for process {}: {}", id, win32::os_error_diag(GetLastError()));
      return;
    }
    Win32WindowProbe probe;
    std::uintptr_t choice = 0;
    {
      auto owners = owners_.lock();
      choice = owners->choose(windows, id, probe);
      // A remembered owner is checked where it decides: should a handle have
      // gone to another process between two listings, everything is asked anew.
      if (choice != 0 && window_process(reinterpret_cast<HWND>(choice)) != id) {
        owners->clear();
        choice = owners->choose(windows, id, probe);
      }
    }
    HWND chosen = reinterpret_cast<HWND>(choice);
    if (chosen == nullptr) {
      TZ_ERROR(kWindowSystemWin32Target, "ERR - Failed to set foreground window for process: {}", id);
      return;
    }
    recent_.note(foreground_process(), id, RecentSwitches::Clock::now());
    // Only a minimised window with the option on is restored: otherwise
    // nothing but SetForegroundWindow and the check that it came is called.
    if (options.restore_minimized && IsIconic(chosen)) restore_minimized(chosen, id);
    Win32ForegroundControl system;
    RefusingForegroundControl test_mode(system, refusals_);
    ForegroundControl& control = refusals_ > 0 ? static_cast<ForegroundControl&>(test_mode) : system;
    const ForegroundRung rung = bring_to_front(choice, control, options.origin);
    TZ_DEBUG(kWindowSystemWin32Target, "Switch carried out", log::kv("pid", id), log::kv("rung", rung_name(rung)));
    if (rung == ForegroundRung::Refused) {
      TZ_ERROR(kWindowSystemWin32Target, "ERR - Failed to set foreground window for process: {}", id);
      // Called outside the lock: the listener may be replaced meanwhile.
      const std::function<void(WindowId)> listener = *refusal_listener_.lock();
      if (listener) listener(id);
      return;  // nothing else is minimised when the chosen one is not in front
    }
    // After the chosen window is in front and has had its time to take the
    // focus (kActivationGrace), so that its activation never competes with
    // the others' minimising.
    if (!options.minimize_after.empty()) {
      auto later = [self = weak_from_this(), windows = std::move(windows), pids = std::move(options.minimize_after), id,
                    switch_number] {
        const auto me = self.lock();
        if (me && me->switches_.load() == switch_number) me->minimize_others(windows, pids, id);
      };
      if (!after_grace_.run_later(later)) later();
    }
  }

  std::optional<std::chrono::steady_clock::time_point> last_switch_with(WindowId id) override {
    return recent_.last_with(id);
  }

  void on_switch_refused(std::function<void(WindowId)> listener) override {
    *refusal_listener_.lock() = std::move(listener);
  }

  // OpenProcess with the least right, the token and one read of its label:
  // nothing is sent to the client.
  ElevationVerdict client_elevation(WindowId id) override {
    const DWORD pid = static_cast<DWORD>(id);
    IntegrityReading client;
    if (elevated_marks_.empty()) {
      client = integrity_reading(win32::process_integrity_level(pid));
    } else {
      client = IntegrityReading::of(marked_elevated(pid) ? integrity::kHigh : integrity::kMedium);
    }
    const ElevationVerdict verdict = judge_elevation(own_level_, client);
    TZ_DEBUG(kWindowSystemWin32Target, "Client integrity level read", log::kv("pid", id), log::kv("level", reading_name(client)),
             log::kv("elevated", verdict.elevated));
    return verdict;
  }

  std::optional<WindowId> foreground_process() override {
    HWND foreground = GetForegroundWindow();
    if (foreground == nullptr) return std::nullopt;
    Win32WindowProbe probe;
    const std::uint32_t pid = owners_.lock()->owner_of(reinterpret_cast<std::uintptr_t>(foreground), probe);
    if (pid == 0) return std::nullopt;
    return static_cast<WindowId>(pid);
  }

  std::expected<std::unique_ptr<InstanceLock>, AppError> acquire_instance_lock() override {
    auto directory = temp_directory();
    if (!directory) return std::unexpected(AppError::io(win32::os_error_text(directory.error())));
    const std::wstring path = *directory + L"/" + kLockFileName;

    win32::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::unexpected(AppError::io(win32::os_error_text(GetLastError())));

    OVERLAPPED whole_file{};
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole_file)) {
      return std::unexpected(AppError::already_running());  // the handle closes on the way out
    }
    return std::make_unique<Win32InstanceLock>(std::move(file));
  }

 private:
  // Whether the test mode reports the process as elevated (elevated_client_marks).
  bool marked_elevated(DWORD pid) const {
    const auto path = win32::process_image_path(pid);
    if (!path) return false;
    const std::string lower = text::to_lower(win32::to_utf8(*path));
    return std::any_of(elevated_marks_.begin(), elevated_marks_.end(),
                       [&](const std::string& mark) { return lower.find(mark) != std::string::npos; });
  }

  // The game windows of `pids`, except those of `chosen`, from the listing the
  // switch took (a window a newer listing has not seen is asked anew).
  void minimize_others(const std::vector<std::uintptr_t>& windows, const std::vector<WindowId>& pids, WindowId chosen) {
    std::vector<WindowId> others;
    others.reserve(pids.size());
    std::copy_if(pids.begin(), pids.end(), std::back_inserter(others), [&](WindowId pid) { return pid != chosen; });
    Win32WindowProbe probe;
    const std::vector<std::uintptr_t> found = owners_.lock()->windows_of(windows, others, probe);
    const std::size_t minimized = minimize_windows(found);
    TZ_DEBUG(kWindowSystemWin32Target, "Minimised the other clients' windows", log::kv("pid", chosen), log::kv("count", minimized));
  }

  // The process of each top-level window seen by the last focus (so the next
  // one asks only about new windows) and of the windows asked about since.
  Guarded<WindowOwners> owners_;
  std::atomic<std::uint64_t> switches_{0};
  RecentSwitches recent_;
  Guarded<std::function<void(WindowId)>> refusal_listener_;
  const unsigned refusals_;  // the test mode's, per switch; 0 normally
  const IntegrityReading own_level_;
  const std::vector<std::string> elevated_marks_;  // the test mode's; none normally
  // Its waiting job holds this object only weakly.
  AfterGrace after_grace_;
};

}  // namespace

std::shared_ptr<WindowSystem> make_win32_window_system(std::optional<asio::any_io_executor> executor) {
  return std::make_shared<Win32WindowSystem>(std::move(executor), foreground_refusals(), own_integrity(),
                                             elevated_client_marks());
}

bool is_game_process(WindowId pid) { return game_process(static_cast<DWORD>(pid)); }

}  // namespace tarvo
