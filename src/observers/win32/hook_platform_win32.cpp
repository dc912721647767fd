#include "observers/win32/hook_platform_win32.hpp"

#include <windows.h>

#include <array>
#include <cassert>
#include <unordered_map>

#include "base/environment.hpp"
#include "base/win32/handle.hpp"
#include "os/win32/text.hpp"
#include "os/win32/top_level.hpp"
#include "system/window_system.hpp"

namespace tarvo {

namespace {

constexpr int kTitleUnits = 512;

// The thread of `hwnd` when it is a visible, titled window of process `pid`;
// 0 otherwise. The process first: the cheap test that rules out other
// windows. The title is read last, only for the game's own windows, whose
// text Windows hands out without sending them a message.
DWORD titled_window_thread(HWND hwnd, DWORD pid) {
  DWORD owner = 0;
  const DWORD thread = GetWindowThreadProcessId(hwnd, &owner);
  if (owner != pid || !win32::top_level_visible(hwnd)) return 0;
  wchar_t first[2] = {};
  return GetWindowTextW(hwnd, first, 2) > 0 ? thread : 0;
}

class Win32HookOs final : public hooks::HookOs {
 public:
  std::optional<std::string> window_title(hooks::Hwnd hwnd) override {
    std::array<wchar_t, kTitleUnits> buffer{};
    const int n = GetWindowTextW(reinterpret_cast<HWND>(hwnd), buffer.data(), kTitleUnits);
    if (n <= 0) return std::nullopt;
    std::string text = win32::to_utf8(std::wstring_view(buffer.data(), static_cast<std::size_t>(n)));
    if (text.empty()) return std::nullopt;
    return text;
  }
  hooks::Hwnd root_of(hooks::Hwnd hwnd) override {
    return reinterpret_cast<hooks::Hwnd>(GetAncestor(reinterpret_cast<HWND>(hwnd), GA_ROOT));
  }
  std::uint32_t pid_of(hooks::Hwnd hwnd) override {
    DWORD pid = 0;
    GetWindowThreadProcessId(reinterpret_cast<HWND>(hwnd), &pid);
    return pid;
  }
  std::uint32_t thread_of(hooks::Hwnd hwnd) override {
    return GetWindowThreadProcessId(reinterpret_cast<HWND>(hwnd), nullptr);
  }
  // The listing's rule, on the same per-process cache of image paths.
  bool is_tarvo_process(std::uint32_t pid) override { return is_game_process(pid); }
  bool has_other_window(std::uint32_t pid, hooks::Hwnd except, const std::vector<std::uint32_t>& threads) override {
    struct Search {
      DWORD pid;
      HWND except;
      bool found;
    } search{pid, reinterpret_cast<HWND>(except), false};
    const auto visit = [](HWND hwnd, LPARAM param) -> BOOL {
      auto& s = *reinterpret_cast<Search*>(param);
      s.found = hwnd != s.except && titled_window_thread(hwnd, s.pid) != 0;
      return s.found ? FALSE : TRUE;
    };
    if (threads.empty()) {
      win32::enum_top_level_windows(visit, reinterpret_cast<LPARAM>(&search));
    } else {
      for (const std::uint32_t thread : threads) {
        if (!search.found) EnumThreadWindows(thread, visit, reinterpret_cast<LPARAM>(&search));
      }
    }
    return search.found;
  }
  std::vector<OwnedWindow> windows_of(std::uint32_t pid) override {
    struct Search {
      DWORD pid;
      std::vector<OwnedWindow> found;
    } search{pid, {}};
    win32::enum_top_level_windows(
        [](HWND hwnd, LPARAM param) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(param);
          if (const DWORD thread = titled_window_thread(hwnd, s.pid); thread != 0) {
            s.found.push_back({reinterpret_cast<hooks::Hwnd>(hwnd), thread});
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return std::move(search.found);
  }
};

// The hook state of the hooks installed on this thread. Hooks report to the
// thread that installed them, so the callback finds its observer's state here
// without a process-wide lookup; two observers on two threads stay apart.
thread_local hooks::HookGlobals* t_hook_globals = nullptr;

void CALLBACK win_event_proc(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG id_object, LONG id_child, DWORD thread,
                            DWORD) {
  hooks::HookGlobals* globals = t_hook_globals;
  if (globals == nullptr) return;
  static Win32HookOs os;  // holds no state: shared by every hook thread
  hooks::handle_hook_report(*globals, os,
                            hooks::HookReport{event, reinterpret_cast<hooks::Hwnd>(hwnd), id_object, id_child, thread});
}

class Win32HookPlatform final : public HookPlatform {
 public:
  Win32HookPlatform(std::shared_ptr<win32::MessageThread> thread, hooks::HookGlobals& globals)
      : thread_(std::move(thread)), globals_(globals) {}
  // Hooks still installed go on the thread that set them.
  ~Win32HookPlatform() override {
    if (thread_) thread_->call([this] { hooks_.clear(); });
  }
  Win32HookPlatform(const Win32HookPlatform&) = delete;
  Win32HookPlatform& operator=(const Win32HookPlatform&) = delete;

  // Hooks report to the thread that installed them, so both ends run there:
  // the hook thread, asserted in debug builds. The hooks' owners live there
  // too; the observer holds only their numbers.
  hooks::HookHandle install(std::uint32_t event) override {
    hooks::HookHandle handle = 0;
    if (!thread_) return 0;
    thread_->call([&] {
      assert(thread_->on_thread());
      t_hook_globals = &globals_;
      win32::UniqueWinEventHook hook(
          SetWinEventHook(event, event, nullptr, win_event_proc, 0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS));
      if (!hook) return;
      handle = reinterpret_cast<hooks::HookHandle>(hook.get());
      hooks_.insert_or_assign(handle, std::move(hook));
    });
    return handle;
  }
  void uninstall(hooks::HookHandle handle) override {
    if (!thread_) return;
    thread_->call([this, handle] {
      assert(thread_->on_thread());
      hooks_.erase(handle);
    });
  }
  bool run_on_hook_thread(std::function<void()> work) override { return thread_ && thread_->post(std::move(work)); }
  bool creation_only_hooks() const override { return running_under_wine(); }
  std::optional<std::string> env(std::string_view name) const override { return env::get(name); }

 private:
  std::shared_ptr<win32::MessageThread> thread_;
  hooks::HookGlobals& globals_;
  std::unordered_map<hooks::HookHandle, win32::UniqueWinEventHook> hooks_;  // on the hook thread only
};

}  // namespace

bool running_under_wine() {
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

std::unique_ptr<hooks::HookOs> make_win32_hook_os() { return std::make_unique<Win32HookOs>(); }

std::shared_ptr<HookPlatform> make_win32_hook_platform(std::shared_ptr<win32::MessageThread> thread,
                                                      hooks::HookGlobals& globals) {
  return std::make_shared<Win32HookPlatform>(std::move(thread), globals);
}

}  // namespace tarvo
