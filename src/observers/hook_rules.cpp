/*
 * Turns each window report into at most one ObserverEvent and derives the same events from polling
 * listings. handle_hook_report filters a report and hands it to one of four handlers, which ask
 * HookOs about the window, consult or update the known games under their lock, and pass the event
 * to send_event. The title cache steers the flow: it decides between a creation and a title
 * change, and whether a destroy report needs a closer look. Until offer_sender has stored a
 * channel, reports are discarded. The watchdog and polling functions at the end share none of this
 * state and work on their arguments alone.
 */
#include "observers/hook_rules.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "log/logging.hpp"
#include "observers/hook_latency.hpp"
#include "models/title.hpp"

namespace tarvo::hooks {

namespace {

constexpr const char* kHookRulesTarget = "tarvo_rozu::observer::windows";
constexpr const char* kRawTarget = "tarvo_rozu::observer::raw";
constexpr const char* kFilterTarget = "tarvo_rozu::observer::filter";
constexpr const char* kRedactedTitle = "<redacted>";

// Pads to eight hex digits, so 0x8000 is logged as 0x00008000.
std::string evt_text(std::uint32_t event) { return fmt::format("0x{:08X}", event); }

// Sends without waiting; a refused event is dropped with a DEBUG line.
void send_event(HookGlobals& g, std::uint32_t pid, ObserverEvent event, const char* dropped_message) {
  // Acquire pairs with the release in offer_sender, so a non-null pointer leads to a fully built
  // sender. The pointer is never replaced, so it can be used without a lock.
  EventSender* sender = g.sender.load(std::memory_order_acquire);
  if (sender == nullptr) return;
  // The mark comes before the send, so it is in place before a receiver can take the event.
  if (latency_tracing()) hook_marks().mark(pid, LatencyClock::now());
  auto sent = sender->try_send(std::move(event));
  if (!sent) {
    TZ_DEBUG(kHookRulesTarget, "Event channel full, {} dropped", dropped_message, log::kv("pid", pid),
             log::kv("error", rt::try_send_error_text(sent.error())));
  }
}

// Title of a report: the top-level window's when it has one, else the window's own.
std::optional<std::string> report_title(HookOs& os, Hwnd hwnd) {
  // A child window is often untitled while its top-level window carries the game title, so the
  // root is asked first. A root without a title falls through to the window itself.
  const Hwnd root = os.root_of(hwnd);
  if (root != 0 && root != hwnd) {
    if (auto t = os.window_title(root)) return t;
  }
  return os.window_title(hwnd);
}

// Keeps a missing title distinct from any text in the log: None, or Some(...) around the quoted
// title.
log::Raw optional_text(const std::optional<std::string>& text) {
  if (!text) return log::Raw{"None"};
  std::string out = "Some(";
  diag::append_quoted(out, *text);
  out += ")";
  return log::Raw{std::move(out)};
}

void raw_record(HookOs& os, const HookReport& r) {
  const std::string direct = os.window_title(r.hwnd).value_or(std::string());
  const Hwnd root = os.root_of(r.hwnd);
  // When the window is its own root, or has none, the title already read is used again instead of
  // asking the system twice.
  const std::string root_title =
      (root == 0 || root == r.hwnd) ? direct : os.window_title(root).value_or(std::string());
  TZ_DEBUG(kRawTarget, "", log::kv("evt", evt_text(r.event)), log::kv("id_object", r.id_object),
           log::kv("id_child", r.id_child), log::kv("pid", os.pid_of(r.hwnd)), log::kv("title_direct", direct),
           log::kv("title_root", root_title));
}

// Remembers a game window of process `pid` (its top-level window) and its
// thread, for their destroy reports.
void remember_window(HookGlobals& g, HookOs& os, Hwnd hwnd, std::uint32_t pid) {
  // The system is asked before the lock is taken, so other users of the known games do not wait on
  // these lookups.
  const Hwnd root = os.root_of(hwnd);
  const Hwnd window = root != 0 ? root : hwnd;
  const std::uint32_t thread = os.thread_of(window);
  auto games = g.games.lock();
  // Windows reuses thread ids, so a newer owner replaces the one recorded earlier.
  if (thread != 0) games->game_threads.insert_or_assign(thread, pid);
  auto& windows = games->game_windows[pid];
  // Activations and name changes come here again for the same window; the search keeps its handle
  // from piling up in the list.
  if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
}

// A game window in front: a game title in a game process. Another program's
// window titled like the game (a browser on the game's wiki) is another
// program in front: it lights nothing, unlights nothing and is never the
// previous window of the next activation.
void on_foreground(HookGlobals& g, HookOs& os, const HookReport& r, std::uint64_t ts) {
  const auto title = report_title(os, r.hwnd);
  if (!title) return;
  const std::uint32_t pid = os.pid_of(r.hwnd);
  const bool tarvo_title = is_tarvo_title(*title);
  if (tarvo_title && os.is_tarvo_process(pid)) {
    // Only a process already in the title cache has its window recorded here. A game not announced
    // yet is left to the create and name-change handlers, but its activation is still sent.
    bool known = false;
    {
      auto games = g.games.lock();
      known = games->title_cache.contains(pid);
    }
    if (known) remember_window(g, os, r.hwnd, pid);
    // The exchange stores the new process and yields the old one in a single step, with 0 meaning
    // none so far. Activations of 41, 57 and 57 again carry as previous: nothing, 41, then 57.
    const std::uint32_t previous = g.last_foreground_pid.exchange(pid);
    std::optional<WindowId> prev;
    if (previous != 0) prev = previous;
    send_event(g, pid, WindowActivated{pid, prev, ts}, "WindowActivated");
  } else if (g.raw_logging.load(std::memory_order_relaxed)) {
    TZ_DEBUG(kFilterTarget, "", log::kv("reason", tarvo_title ? "foreground_not_tarvo_process" : "foreground_not_tarvo"),
             log::kv("pid", pid), log::kv("title", *title));
  }
}

// Announces a window that already has its game title at creation. One that is blank or titled
// otherwise is only passed over: on_name_change sends its WindowCreated once the title fits.
void on_create(HookGlobals& g, HookOs& os, const HookReport& r, std::uint64_t ts) {
  const std::uint32_t pid = os.pid_of(r.hwnd);
  const auto title = report_title(os, r.hwnd);
  TZ_DEBUG(kHookRulesTarget, "EVENT_OBJECT_CREATE - checking window", log::kv("pid", pid), log::kv("title", optional_text(title)));
  if (!title) {
    if (g.raw_logging.load(std::memory_order_relaxed)) {
      TZ_DEBUG(kFilterTarget, "", log::kv("reason", "create_blank_title_staged"), log::kv("pid", pid));
    }
    return;
  }
  const bool tarvo_title = is_tarvo_title(*title);
  const bool tarvo_process = os.is_tarvo_process(pid);
  TZ_DEBUG(kHookRulesTarget, "CREATE event - validation", log::kv("pid", pid), log::kv("title", *title),
           log::kv("is_tarvo_title", tarvo_title), log::kv("is_tarvo_process", tarvo_process));
  if (!(tarvo_title && tarvo_process)) {
    if (g.raw_logging.load(std::memory_order_relaxed)) {
      TZ_DEBUG(kFilterTarget, "", log::kv("reason", "create_not_tarvo_staged"), log::kv("pid", pid),
               log::kv("title", *title));
    }
    return;
  }
  TZ_INFO(kHookRulesTarget, "Valid Tarvo window detected on CREATE - caching and emitting event", log::kv("pid", pid),
          log::kv("title", kRedactedTitle));
  {
    // The title is cached before the event is sent, so a later name change counts as a title
    // change and not as another creation. The block ends the lock before remember_window takes it
    // again. The cache holds one title per process, so a further game window of the same process
    // overwrites it.
    auto games = g.games.lock();
    games->title_cache.insert_or_assign(pid, *title);
  }
  remember_window(g, os, r.hwnd, pid);
  TZ_DEBUG(kHookRulesTarget, "Added to TITLE_CACHE on CREATE", log::kv("pid", pid));
  TZ_INFO(kHookRulesTarget, "WindowCreated emitted on EVENT_OBJECT_CREATE", log::kv("pid", pid), log::kv("title", kRedactedTitle));
  // The process id serves both as the window's id and as its process field.
  send_event(g, pid, WindowCreated{pid, *title, pid, ts}, "WindowCreated (CREATE)");
}

void on_destroy(HookGlobals& g, HookOs& os, const HookReport& r, std::uint64_t ts) {
  // Gives 0 when the window is already gone; the thread lookup below then supplies the process if
  // that thread belongs to a known game.
  std::uint32_t pid = os.pid_of(r.hwnd);
  bool known = false;
  // Unset means the hooks have no window on record for the process, which is the one case where
  // the system is asked.
  std::optional<bool> others_seen;  // whether the hooks saw another game window of the process
  std::vector<std::uint32_t> threads;
  {
    auto games = g.games.lock();
    if (pid == 0 && r.thread != 0) {
      if (auto it = games->game_threads.find(r.thread); it != games->game_threads.end()) pid = it->second;
    }
    // Process 0 never counts as known, so an unresolved report skips the window checks and the
    // cleanup.
    known = pid != 0 && games->title_cache.contains(pid);
    if (known) {
      if (auto it = games->game_windows.find(pid); it != games->game_windows.end() && !it->second.empty()) {
        auto& windows = it->second;
        // A dialog that was never listed leaves the list as it was, so the process still counts as
        // having a window. With A and B listed, destroying A leaves B and the report is ignored;
        // destroying B then empties the list and the event goes out.
        std::erase(windows, r.hwnd);
        others_seen = !windows.empty();
      }
      // Copied under the lock because has_other_window is called after it is released.
      for (const auto& [thread, owner] : games->game_threads) {
        if (owner == pid) threads.push_back(thread);
      }
    }
  }
  // A game client closes dialogs and helper windows too: its tab goes only
  // with its last game window. Only known game processes are looked at, so
  // the destructions of every other window on the desktop stay cheap. The
  // windows the hooks saw decide; the system is asked only about a client
  // whose windows they never saw (one found at start).
  if (known && (others_seen ? *others_seen : os.has_other_window(pid, r.hwnd, threads))) {
    TZ_DEBUG(kHookRulesTarget, "Game process keeps a window; destroy report of another window ignored", log::kv("pid", pid));
    return;
  }
  if (known) {
    bool removed = false;
    {
      // All three maps are cleared together. A leftover thread or window entry would otherwise be
      // credited to this process id after Windows reuses it.
      auto games = g.games.lock();
      // The lock was released since the first look, so another call may have removed the entry
      // already; the count tells whether this one did.
      removed = games->title_cache.erase(pid) > 0;
      games->game_windows.erase(pid);
      std::erase_if(games->game_threads, [pid](const auto& entry) { return entry.second == pid; });
    }
    if (removed) TZ_DEBUG(kHookRulesTarget, "Removed from TITLE_CACHE on DESTROY", log::kv("pid", pid));
  }
  // The send does not depend on `known`: destroy reports of processes outside the cache arrive
  // here too, with id 0 when neither window nor thread named a process. Receivers must expect ids
  // that were never announced.
  send_event(g, pid, WindowDestroyed{pid, ts}, "WindowDestroyed");
}

// Serves two purposes, told apart by the title cache: the first game title of an uncached process
// becomes WindowCreated, and a later differing title becomes WindowTitleChanged.
void on_name_change(HookGlobals& g, HookOs& os, const HookReport& r, std::uint64_t ts) {
  const auto title = report_title(os, r.hwnd);
  if (!title) return;
  const std::uint32_t pid = os.pid_of(r.hwnd);
  const bool is_tarvo = is_tarvo_title(*title) && os.is_tarvo_process(pid);
  TZ_DEBUG(kHookRulesTarget, "Processing title change - checking if Tarvo", log::kv("pid", pid), log::kv("title", *title),
           log::kv("is_tarvo", is_tarvo));
  if (!is_tarvo) {
    if (g.raw_logging.load(std::memory_order_relaxed)) {
      TZ_DEBUG(kFilterTarget, "", log::kv("reason", "namechange_not_tarvo"), log::kv("pid", pid),
               log::kv("title", *title));
    }
    return;
  }
  remember_window(g, os, r.hwnd, pid);
  bool already_cached = false;
  {
    auto games = g.games.lock();
    already_cached = games->title_cache.contains(pid);
  }
  TZ_DEBUG(kHookRulesTarget, "Tarvo window title change - checking cache status", log::kv("pid", pid),
           log::kv("already_cached", already_cached));
  if (!already_cached) {
    {
      auto games = g.games.lock();
      games->title_cache.insert_or_assign(pid, *title);
    }
    TZ_INFO(kHookRulesTarget, "\xF0\x9F\x86\x95 Synthetic WindowCreated emitted on NAMECHANGE (late Tarvo recognition)",
            log::kv("pid", pid), log::kv("title", kRedactedTitle));
    send_event(g, pid, WindowCreated{pid, *title, pid, ts}, "WindowCreated (NAMECHANGE)");
    return;
  }
  TZ_INFO(kHookRulesTarget, "Normal title change for already cached Tarvo window", log::kv("pid", pid),
          log::kv("title", kRedactedTitle));
  // Holding the lock through the send keeps the order of events equal to the order of cache
  // updates, so each old title matches the new title sent before it. send_event does not take this
  // lock.
  auto games = g.games.lock();  // held across the non-waiting send
  // Looked up again because the lock was released after the first check, and a destroy report may
  // have erased the entry in between.
  auto it = games->title_cache.find(pid);
  if (it == games->title_cache.end()) {
    TZ_INFO(kHookRulesTarget, "\xE2\x9A\xA0\xEF\xB8\x8F PID in cache but no old title found", log::kv("pid", pid),
            log::kv("title", kRedactedTitle));
    return;
  }
  // Windows can report a name change without a new text, and a child's report resolves to its
  // root's title, so equal titles end here.
  if (it->second == *title) {
    TZ_INFO(kHookRulesTarget, "\xE2\x8F\xAD\xEF\xB8\x8F Title unchanged, skipping event", log::kv("pid", pid),
            log::kv("title", kRedactedTitle));
    return;
  }
  // Stores the new title and takes out the old one for the event. With "Tarvo" cached and "Tarvo -
  // Mira (East)" reported, the event carries both and the cache keeps the second.
  std::string old_title = std::exchange(it->second, *title);
  TZ_INFO(kHookRulesTarget, "\xF0\x9F\x94\x84 Emitting WindowTitleChanged event", log::kv("pid", pid),
          log::kv("old_title", kRedactedTitle), log::kv("new_title", kRedactedTitle));
  send_event(g, pid, WindowTitleChanged{pid, std::move(old_title), *title, ts}, "WindowTitleChanged");
}

}  // namespace

// Builds a heap copy first, then tries to swap it in for null, so that of several concurrent
// offers exactly one wins. A losing copy is freed by its unique_ptr.
bool HookGlobals::offer_sender(const EventSender& candidate) {
  auto fresh = std::make_unique<EventSender>(candidate);
  EventSender* expected = nullptr;
  if (sender.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
    // The atomic pointer owns the copy from here on, and the HookGlobals destructor deletes it.
    fresh.release();
    return true;
  }
  TZ_DEBUG(kHookRulesTarget, "Sender cell already initialized; reusing existing");
  return false;
}

HookGlobals& hook_globals() {
  // Never deleted, so a hook thread still running during process exit does not meet a destroyed
  // object.
  static HookGlobals* g = new HookGlobals();  // lives until the process ends
  return *g;
}

void remember_game_windows(HookGlobals& g, HookOs& os, const std::vector<TabInstance>& windows) {
  for (const auto& w : windows) {
    const auto owned = os.windows_of(w.id);  // outside the lock: the callback never waits on this
    auto games = g.games.lock();
    // try_emplace keeps a title the hooks cached while the listing was made, since that one may be
    // newer.
    games->title_cache.try_emplace(w.id, w.title);
    // The title stays cached without any window on record, so a later destroy report of this
    // process asks the system.
    if (owned.empty()) continue;
    auto& known = games->game_windows[w.id];
    for (const auto& [hwnd, thread] : owned) {
      if (thread != 0) games->game_threads.try_emplace(thread, w.id);
      if (std::find(known.begin(), known.end(), hwnd) == known.end()) known.push_back(hwnd);
    }
  }
}

std::uint64_t now_secs() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

void handle_hook_report(HookGlobals& g, HookOs& os, const HookReport& r) {
  if (r.hwnd == 0 || g.sender.load(std::memory_order_acquire) == nullptr) return;
  // Foreground reports skip the object check below; the other three also arrive for parts inside a
  // window, such as controls' items or the cursor.
  const bool object_event =
      r.event == kEventObjectCreate || r.event == kEventObjectDestroy || r.event == kEventObjectNameChange;
  if (object_event && (r.id_object != kObjidWindow || r.id_child != kChildidSelf)) {
    if (g.raw_logging.load(std::memory_order_relaxed)) {
      TZ_DEBUG(kFilterTarget, "", log::kv("reason", "non_window_object"), log::kv("evt", evt_text(r.event)),
               log::kv("id_object", r.id_object), log::kv("id_child", r.id_child));
    }
    return;
  }
  const std::uint64_t ts = observer_clock();
  // Set after the filter, so reports about window parts do not count as activity for the watchdog,
  // while those of any program's windows do.
  g.last_event_secs.store(now_secs(), std::memory_order_relaxed);
  if (g.raw_logging.load(std::memory_order_relaxed)) raw_record(os, r);
  switch (r.event) {
    case kEventSystemForeground: on_foreground(g, os, r, ts); break;
    case kEventObjectCreate: on_create(g, os, r, ts); break;
    case kEventObjectDestroy: on_destroy(g, os, r, ts); break;
    case kEventObjectNameChange: on_name_change(g, os, r, ts); break;
    default: break;
  }
}

std::uint64_t parse_watchdog_secs(std::optional<std::string_view> value) {
  if (!value) return kDefaultWatchdogSecs;
  std::string_view v = *value;
  // std::from_chars accepts no leading plus, so one is removed here. "+45" gives 45, while "+" and
  // "++5" give the default.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return kDefaultWatchdogSecs;
  for (const char c : v) {
    if (c < '0' || c > '9') return kDefaultWatchdogSecs;
  }
  std::uint64_t out = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // Only overflow can still fail after the digit check: 18446744073709551616 is one too large and
  // gives the default.
  if (ec != std::errc{} || end != v.data() + v.size()) return kDefaultWatchdogSecs;
  return out;
}

std::optional<std::uint64_t> watchdog_idle(std::uint64_t now, std::uint64_t last_event, std::uint64_t threshold) {
  // A last event later than `now` counts as no idle time, where the subtraction would wrap. With a
  // threshold of 30 and a last event at 100, 130 gives nothing and 131 gives 31.
  const std::uint64_t idle = now > last_event ? now - last_event : 0;
  if (idle > threshold) return idle;
  return std::nullopt;
}

std::unordered_map<WindowId, TabInstance> key_by_id(const std::vector<TabInstance>& list) {
  std::unordered_map<WindowId, TabInstance> out;
  for (const auto& t : list) out.insert_or_assign(t.id, t);
  return out;
}

// Compares two passes by id. With 7 active and 9 inactive before, and 7 inactive, 9 and 12 active
// now, it yields the creation of 12 and the activation of 9 with 7 as previous. Within one kind
// the order is that of the hash map, so callers cannot rely on it.
std::vector<ObserverEvent> derive_poll_events(const std::unordered_map<WindowId, TabInstance>& previous,
                                              const std::unordered_map<WindowId, TabInstance>& current,
                                              std::uint64_t timestamp) {
  std::vector<ObserverEvent> out;
  for (const auto& [id, t] : current) {
    if (!previous.contains(id)) out.push_back(WindowCreated{id, t.title, 0, timestamp});
  }
  for (const auto& [id, t] : previous) {
    if (!current.contains(id)) out.push_back(WindowDestroyed{id, timestamp});
  }
  if (!previous.empty()) {
    for (const auto& [id, t] : current) {
      auto before = previous.find(id);
      // Only a window listed in both passes that went from inactive to active counts; one that
      // appears already active yields just its creation.
      if (before == previous.end() || !t.active || before->second.active) continue;
      std::optional<WindowId> was_active;
      for (const auto& [pid, p] : previous) {
        if (p.active) {
          was_active = pid;
          break;
        }
      }
      out.push_back(WindowActivated{id, was_active, timestamp});
    }
  }
  return out;
}

}  // namespace tarvo::hooks
