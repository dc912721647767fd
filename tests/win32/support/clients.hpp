// Test support under Wine: starts real Tarvo.exe test clients (tools/fake_client),
// drives them over their standard input and reads their report lines.
//
//   auto client = FakeClient::start({.title = L"Kiwi - Class - 3.1 - Release"});
//   ASSERT_TRUE(client) << client.error();
//   (*client)->command("foreground");
//   (*client)->wait_for("activated", mark);
//
// Every client is ended by its own process handle when its object goes away.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/win32/handle.hpp"

namespace tarvo::testing {

using namespace std::chrono_literals;

// "/work/x/Tarvo.exe" -> "Z:\work\x\Tarvo.exe" (Wine maps the Linux root to Z:).
// A path that already has a drive letter is returned with its slashes turned.
std::wstring windows_path(std::string_view path);

// The real client executable: TARVO_FAKE_CLIENT as a Windows path; empty when
// the variable is not set.
std::wstring fake_client_path();

// The full image path of a process (QueryFullProcessImageNameW); empty on failure.
std::wstring process_image_path(DWORD pid);

// UTF-16 units as the client's --hex / titlehex argument.
std::string hex_units(std::wstring_view text);

// A fresh folder under the temporary directory, removed with its contents
// when the object goes away (end the clients running from it first).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Copies the client executable to `target` (a full path; folders are created).
std::expected<std::wstring, std::string> copy_client(const std::filesystem::path& target);

struct ClientOptions {
  std::wstring title;
  bool empty_title = false;  // start with an empty title (ignores `title`)
  bool hidden = false;       // start with the window hidden
  std::wstring exe;          // default: fake_client_path()
};

class FakeClient {
 public:
  static std::expected<std::unique_ptr<FakeClient>, std::string> start(ClientOptions options);
  ~FakeClient();
  FakeClient(const FakeClient&) = delete;
  FakeClient& operator=(const FakeClient&) = delete;

  DWORD pid() const { return pid_; }
  HWND hwnd() const { return hwnd_; }
  HANDLE process() const { return process_.get(); }

  // Number of lines received so far; pass it to wait_for to look only at what
  // comes after this point.
  std::size_t mark() const;
  // Waits for a line that starts with `prefix`, among the lines from index
  // `from` on. Returns the line, or nothing after `timeout`.
  std::optional<std::string> wait_for(std::string_view prefix, std::size_t from = 0,
                                      std::chrono::milliseconds timeout = 10s) const;
  std::vector<std::string> lines() const;

  // Sends one line without waiting.
  bool send(std::string_view line);
  // Sends a command and waits for its reply ("ok ...", "fail ..." or
  // "error ..."). True when the reply is "ok". `reply` receives the line.
  bool command(std::string_view line, std::string* reply = nullptr, std::chrono::milliseconds timeout = 10s);

  bool set_title(std::wstring_view title, int window = 0);
  // Opens a further top-level window; its handle, or nullptr.
  HWND open_window(std::wstring_view title);

  // Ends the client and waits for its process to go (stdin closed, then
  // TerminateProcess after a grace period). Called by the destructor.
  void stop();

 private:
  FakeClient() = default;
  void read_output();

  DWORD pid_ = 0;
  HWND hwnd_ = nullptr;
  win32::UniqueHandle process_;
  win32::UniqueHandle stdin_write_;
  win32::UniqueHandle stdout_read_;
  std::thread reader_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool closed_ = false;
};

// Polls `condition` every 20 ms until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

// The visible top-level windows of the desktop, as EnumWindows reports them.
struct WindowInfo {
  HWND hwnd = nullptr;
  DWORD pid = 0;
  std::wstring title;
};
std::vector<WindowInfo> visible_windows();

}  // namespace tarvo::testing
