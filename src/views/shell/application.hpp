// Runs a message-driven application: one state, one message type, an update
// that returns tasks, subscriptions kept by identity. Messages from tasks and
// subscriptions wait in an inbox and reach the update on the user-interface
// thread, each source's messages in the order sent.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "log/locks.hpp"
#include "runtime/channel.hpp"
#include "runtime/runtime.hpp"
#include "views/shell/commands.hpp"

namespace tarvo::shell {

// Wakes the user-interface thread when a message arrives.
class Waker {
 public:
  virtual ~Waker() = default;
  virtual void wake() = 0;
};

// Window operations of the toolkit, performed on the user-interface thread.
class Host {
 public:
  virtual ~Host() = default;
  virtual void resize_oldest(float width, float height) = 0;
  virtual void start_drag(std::optional<WindowHandle> window) = 0;
  virtual std::optional<WindowHandle> oldest_window() = 0;
  virtual void focus_next() = 0;
  // See KeepOnScreen. While the panel is open, window moves are reported as
  // the bar's own position.
  virtual void keep_on_screen(bool panel_open) = 0;
  // See MoveBar.
  virtual void move_bar(const MoveBar& move) = 0;
  // See FocusWindow.
  virtual void focus_window(const FocusWindow& focus) = 0;
  // See ExitProgram: does not return in the program (a test's host may).
  virtual void exit_program() = 0;
  // See SetStartWithWindows.
  virtual void set_start_with_windows(bool on) = 0;
};

enum class WindowEventKind { Moved, Resized, Focused, Unfocused, CloseRequested, Other };

struct WindowEventInfo {
  WindowEventKind kind = WindowEventKind::Other;
  float x = 0;  // logical pixels, for Moved
  float y = 0;
};

// Buffer between a subscription stream and the update: a full buffer makes
// the stream wait before its next message.
inline constexpr std::size_t kStreamBuffer = 100;

template <class Msg>
class Sender {
 public:
  Sender(std::shared_ptr<rt::Channel<Msg>> channel, std::shared_ptr<Waker> waker)
      : channel_(std::move(channel)), waker_(std::move(waker)) {}

  // Waits while the buffer is full; false once the subscription has ended.
  rt::Task<bool> send(Msg message) {
    const bool ok = co_await channel_->send(std::move(message));
    if (ok) waker_->wake();
    co_return ok;
  }

 private:
  std::shared_ptr<rt::Channel<Msg>> channel_;
  std::shared_ptr<Waker> waker_;
};

template <class Msg>
struct Subscription {
  std::string identity;
  // A long-lived stream on the runtime, started once while it is returned ...
  std::function<rt::Task<void>(Sender<Msg>)> stream;
  // ... or the main window's events, mapped to messages.
  std::function<Msg(const WindowEventInfo&)> window_events;
};

// App provides: Message, State,
//   static Commands<Message> update(State&, Message);
//   static std::vector<Subscription<Message>> subscriptions(const State&);
template <class App>
class Application {
 public:
  using Msg = typename App::Message;
  using State = typename App::State;

  Application(rt::Runtime& runtime, Host& host, std::shared_ptr<Waker> waker, State state)
      : runtime_(runtime), host_(host), waker_(std::move(waker)), inbox_(std::make_shared<Inbox>()),
        state_(std::move(state)) {
    inbox_->waker = waker_;
  }

  ~Application() { stop(); }
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const State& state() const { return state_; }
  State& state() { return state_; }

  // Runs the start-up tasks and starts the first subscriptions.
  void start(Commands<Msg> initial) {
    run(std::move(initial));
    reconcile();
  }

  // Thread-safe: queues a message for the update.
  void dispatch(Msg message) { inbox_->push(std::move(message)); }

  // Applies every waiting message, runs the tasks they return and refreshes
  // the subscriptions. True when at least one message was applied.
  bool process() {
    bool any = false;
    while (true) {
      auto next = take();
      if (!next) break;
      any = true;
      run(App::update(state_, std::move(*next)));
    }
    if (any) reconcile();
    return any;
  }

  void on_window_event(const WindowEventInfo& event) {
    for (auto& [id, running] : running_) {
      if (running.window_events) dispatch(running.window_events(event));
    }
  }

  bool has_subscription(const std::string& identity) const { return running_.contains(identity); }

  void stop() {
    for (auto& [id, running] : running_) stop_one(running);
    running_.clear();
  }

 private:
  struct Inbox {
    Guarded<std::deque<Msg>> messages;
    std::shared_ptr<Waker> waker;
    void push(Msg m) {
      messages.lock()->push_back(std::move(m));
      waker->wake();
    }
    std::optional<Msg> pop() {
      auto queued = messages.lock();
      if (queued->empty()) return std::nullopt;
      Msg m = std::move(queued->front());
      queued->pop_front();
      return m;
    }
  };

  struct Running {
    std::shared_ptr<rt::Channel<Msg>> channel;
    rt::TaskHandle handle;
    std::function<Msg(const WindowEventInfo&)> window_events;
  };

  std::optional<Msg> take() {
    if (auto m = inbox_->pop()) return m;
    for (auto& [id, running] : running_) {
      if (!running.channel) continue;
      if (auto m = running.channel->try_recv()) return m;
    }
    return std::nullopt;
  }

  void run(Commands<Msg> task) {
    for (auto& step : task.steps()) {
      std::visit(
          [&](auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Future<Msg>>) {
              runtime_.spawn([](std::function<rt::Task<std::optional<Msg>>()> f,
                                std::shared_ptr<Inbox> inbox) -> rt::Task<void> {
                auto result = co_await f();
                if (result) inbox->push(std::move(*result));
              }(std::move(s.run), inbox_));
            } else if constexpr (std::is_same_v<S, ResizeOldest>) {
              host_.resize_oldest(s.width, s.height);
            } else if constexpr (std::is_same_v<S, StartDrag>) {
              host_.start_drag(s.window ? s.window : host_.oldest_window());
            } else if constexpr (std::is_same_v<S, FetchOldest<Msg>>) {
              dispatch(s.to_message(host_.oldest_window()));
            } else if constexpr (std::is_same_v<S, FocusNext>) {
              host_.focus_next();
            } else if constexpr (std::is_same_v<S, KeepOnScreen>) {
              host_.keep_on_screen(s.panel_open);
            } else if constexpr (std::is_same_v<S, MoveBar>) {
              host_.move_bar(s);
            } else if constexpr (std::is_same_v<S, FocusWindow>) {
              host_.focus_window(s);
            } else if constexpr (std::is_same_v<S, ExitProgram>) {
              host_.exit_program();
            } else if constexpr (std::is_same_v<S, SetStartWithWindows>) {
              host_.set_start_with_windows(s.on);
            } else {
              static_assert(sizeof(S) == 0, "every kind of step must be run");
            }
          },
          step);
    }
  }

  void reconcile() {
    auto wanted = App::subscriptions(state_);
    std::map<std::string, Subscription<Msg>> by_id;
    for (auto& s : wanted) by_id.emplace(s.identity, std::move(s));
    for (auto it = running_.begin(); it != running_.end();) {
      if (!by_id.contains(it->first)) {
        stop_one(it->second);
        it = running_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [id, sub] : by_id) {
      if (running_.contains(id)) continue;
      Running running;
      if (sub.stream) {
        running.channel = std::make_shared<rt::Channel<Msg>>(runtime_.executor(), kStreamBuffer);
        running.handle = runtime_.spawn(sub.stream(Sender<Msg>(running.channel, waker_)));
      }
      running.window_events = std::move(sub.window_events);
      running_.emplace(id, std::move(running));
    }
  }

  static void stop_one(Running& running) {
    running.handle.abort();
    if (running.channel) running.channel->close();
  }

  rt::Runtime& runtime_;
  Host& host_;
  std::shared_ptr<Waker> waker_;
  std::shared_ptr<Inbox> inbox_;
  State state_;
  std::map<std::string, Running> running_;
};

}  // namespace tarvo::shell
