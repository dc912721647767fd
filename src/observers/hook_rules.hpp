// The rules of window observation, apart from the operating system: what the
// window-event hook callback makes of one report, the process-wide hook state
// it works on, the watchdog's threshold and decision, and the events that two
// successive polling listings imply.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/window_events.hpp"
#include "runtime/mpsc.hpp"
#include "log/locks.hpp"

namespace tarvo::hooks {

// Event ids and object ids of the window-event hooks.
inline constexpr std::uint32_t kEventSystemForeground = 0x0003;
inline constexpr std::uint32_t kEventObjectCreate = 0x8000;
inline constexpr std::uint32_t kEventObjectDestroy = 0x8001;
inline constexpr std::uint32_t kEventObjectNameChange = 0x800C;
inline constexpr std::uint32_t kHookedEvents[] = {kEventSystemForeground, kEventObjectCreate, kEventObjectDestroy,
                                                  kEventObjectNameChange};
inline constexpr std::int32_t kObjidWindow = 0;
inline constexpr std::int32_t kChildidSelf = 0;

inline constexpr std::size_t kEventChannelCapacity = 5000;

using EventSender = rt::MpscSender<ObserverEvent>;
using EventReceiver = rt::MpscReceiver<ObserverEvent>;

// An installed hook, as the operating system names it.
using HookHandle = std::uintptr_t;
// A window, as the operating system names it.
using Hwnd = std::uintptr_t;

// The state the hook callback works on. The program has one
// (`hook_globals`), kept across the observers it makes; the callback reaches
// it through the hook thread that installed the hooks. Tests make one per
// observation, so several observations share a process.
struct HookGlobals {
  HookGlobals() = default;
  HookGlobals(const HookGlobals&) = delete;
  HookGlobals& operator=(const HookGlobals&) = delete;
  ~HookGlobals() { delete sender.load(); }

  // Where the hook callback sends its events: set once, by the first
  // installation; never replaced.
  std::atomic<EventSender*> sender{nullptr};
  // What the hooks know of the game processes, behind one lock.
  struct KnownGames {
    // Process id -> last title of a recognised game window.
    std::unordered_map<std::uint32_t, std::string> title_cache;
    // The threads of recognised game windows -> their process. A window is
    // gone by the time Windows hands over its destroy report, so its process
    // is found through the thread that reported it.
    std::unordered_map<std::uint32_t, std::uint32_t> game_threads;
    // The top-level windows with a game title that the hooks saw, per game
    // process. A destroy report of one of its windows is then decided
    // without asking the system.
    std::unordered_map<std::uint32_t, std::vector<Hwnd>> game_windows;
  };
  Guarded<KnownGames> games;
  // When the last hook report came, whether every report is logged, and the
  // process last reported in front.
  std::atomic<std::uint64_t> last_event_secs{0};
  std::atomic<bool> raw_logging{false};
  std::atomic<std::uint32_t> last_foreground_pid{0};

  // Offers the first channel's sending end; false (and a DEBUG line) when
  // one is set already.
  bool offer_sender(const EventSender& candidate);
};

HookGlobals& hook_globals();

// What the callback reads from the operating system.
class HookOs {
 public:
  virtual ~HookOs() = default;
  virtual std::optional<std::string> window_title(Hwnd hwnd) = 0;  // none for an empty title
  virtual Hwnd root_of(Hwnd hwnd) = 0;                            // 0 when there is none
  virtual std::uint32_t pid_of(Hwnd hwnd) = 0;                    // 0 when the window is gone
  virtual std::uint32_t thread_of(Hwnd hwnd) = 0;                 // 0 when the window is gone
  // Whether the process is a game client (is_game_process: its image path
  // by is_game_image_path).
  virtual bool is_tarvo_process(std::uint32_t pid) = 0;
  // Whether process `pid` still has a visible, titled top-level window other
  // than `except` (the window being destroyed, which may not be gone yet),
  // among the windows of `threads` (the process's known interface threads),
  // or of the whole desktop when none is known. Never waits on the process.
  virtual bool has_other_window(std::uint32_t pid, Hwnd except, const std::vector<std::uint32_t>& threads) = 0;
  // The visible, titled top-level windows of process `pid` with their
  // threads. Never waits on the process.
  struct OwnedWindow {
    Hwnd hwnd = 0;
    std::uint32_t thread = 0;
  };
  virtual std::vector<OwnedWindow> windows_of(std::uint32_t pid) = 0;
};

struct HookReport {
  std::uint32_t event = 0;
  Hwnd hwnd = 0;
  std::int32_t id_object = 0;
  std::int32_t id_child = 0;
  std::uint32_t thread = 0;  // the thread that reported the event
};

// The hook callback's work for one report. Never waits: events go out by a
// non-waiting send into the first channel.
void handle_hook_report(HookGlobals& globals, HookOs& os, const HookReport& report);

// Records game windows found without the hooks (at start) as the hooks would
// have on creation: their titles, so a first name change is a title change,
// and their processes' windows and threads (looked up once, here), so the
// destroy report of a dialog or of the last window is decided without asking
// the system. What the hooks cached already stays.
void remember_game_windows(HookGlobals& globals, HookOs& os, const std::vector<TabInstance>& windows);

// The current time in whole seconds since 1970.
std::uint64_t now_secs();

// The watchdog's inactivity threshold from TARVO_ROZU_HOOK_WATCHDOG_SECS:
// an unsigned decimal that fits 64 bits, with an optional "+"; 30 otherwise.
std::uint64_t parse_watchdog_secs(std::optional<std::string_view> value);
inline constexpr std::uint64_t kDefaultWatchdogSecs = 30;

// The idle time when it exceeds the threshold (the hooks are to be
// reinstalled), nothing otherwise.
std::optional<std::uint64_t> watchdog_idle(std::uint64_t now, std::uint64_t last_event, std::uint64_t threshold);

// The events of one polling pass: created, destroyed, then activated (only
// when the previous pass listed anything). `current` is keyed by id.
std::vector<ObserverEvent> derive_poll_events(const std::unordered_map<WindowId, TabInstance>& previous,
                                              const std::unordered_map<WindowId, TabInstance>& current,
                                              std::uint64_t timestamp);

// A listing keyed by id; when two entries share an id, the later one wins.
std::unordered_map<WindowId, TabInstance> key_by_id(const std::vector<TabInstance>& list);

}  // namespace tarvo::hooks
