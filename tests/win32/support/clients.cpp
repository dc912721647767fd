/*
 * Starts test client processes with redirected standard streams, drives them by text lines, and
 * gives tests the helpers for paths, folders and the desktop's windows. FakeClient::start()
 * creates the pipes and the process, then a reader thread collects the client's output into
 * lines_, which wait_for() and command() search under mutex_ while changed_ wakes them. Commands
 * go out through stdin_write_, and the answers come back through that same line list. Line indexes
 * stay valid because lines are only appended, so a position from mark() splits earlier output from
 * later.
 */
#include "win32/support/clients.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "os/win32/text.hpp"

namespace tarvo::testing {

namespace {

// Pipe ends are inheritable between CreatePipe and CreateProcessW; starting
// clients one at a time keeps one client's ends out of another client.
std::mutex g_start_mutex;

std::wstring quote_arg(std::wstring_view arg) {
  std::wstring out = L"\"";
  out.append(arg);
  out += L"\"";
  return out;
}

}  // namespace

std::wstring windows_path(std::string_view path) {
  std::wstring wide = win32::to_wide(path);
  for (auto& c : wide) {
    if (c == L'/') c = L'\\';
  }
  if (wide.size() >= 2 && wide[1] == L':') return wide;
  return L"Z:" + wide;
}

std::wstring fake_client_path() {
  const char* value = std::getenv("TARVO_FAKE_CLIENT");
  if (value == nullptr || *value == '\0') return {};
  return windows_path(value);
}

std::wstring process_image_path(DWORD pid) {
  win32::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  wchar_t buffer[1024] = {};
  // On input the buffer's capacity in characters, on output the length without the terminator,
  // which is why the string below is built from it.
  DWORD size = 1024;
  if (!QueryFullProcessImageNameW(process.get(), 0, buffer, &size)) return {};
  return std::wstring(buffer, size);
}

// Four hex digits per unit, so L"Hi" becomes 00480069. Spaces and unpaired surrogates keep their
// exact value, as no text conversion touches the title first.
std::string hex_units(std::wstring_view text) {
  std::string out;
  for (const wchar_t u : text) out += fmt::format("{:04x}", static_cast<unsigned>(u));
  return out;
}

TempDir::TempDir() {
  // The process id separates test programs running at once, the counter the folders of one
  // program, as in tarvo-test-1234-0 and tarvo-test-1234-1.
  static std::atomic<unsigned> counter{0};
  wchar_t base[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, base);
  path_ = std::filesystem::path(base) /
          fmt::format("tarvo-test-{}-{}", GetCurrentProcessId(), counter.fetch_add(1));
  std::error_code ec;
  std::filesystem::create_directories(path_, ec);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::expected<std::wstring, std::string> copy_client(const std::filesystem::path& target) {
  const std::wstring source = fake_client_path();
  if (source.empty()) return std::unexpected("TARVO_FAKE_CLIENT is not set");
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected("cannot create " + target.parent_path().string() + ": " + ec.message());
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected("cannot copy the client to " + target.string() + ": " + ec.message());
  return target.wstring();
}

// ---------------------------------------------------------------- FakeClient

std::expected<std::unique_ptr<FakeClient>, std::string> FakeClient::start(ClientOptions options) {
  std::wstring exe = options.exe.empty() ? fake_client_path() : options.exe;
  if (exe.empty()) return std::unexpected("TARVO_FAKE_CLIENT is not set");

  std::wstring cmdline = quote_arg(exe);
  if (options.hidden) cmdline += L" --hidden";
  if (options.empty_title) {
    cmdline += L" --empty-title";
  } else {
    cmdline += L" --hex " + win32::to_wide(hex_units(options.title));
  }

  std::unique_ptr<FakeClient> client(new FakeClient());
  {
    // Declared before child_in and child_out, so it is released after they close: by the time
    // another start() gets the mutex, none of this client's inheritable ends is left open here.
    std::lock_guard lock(g_start_mutex);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return std::unexpected("CreatePipe failed");
    win32::UniqueHandle child_in(in_read);
    client->stdin_write_.reset(in_write);
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return std::unexpected("CreatePipe failed");
    win32::UniqueHandle child_out(out_write);
    client->stdout_read_.reset(out_read);
    // The client must not inherit this side's ends. With a copy of its own input's write end it
    // would never see the end of input, and stop() would run into its timeout.
    SetHandleInformation(client->stdin_write_.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(client->stdout_read_.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in.get();
    si.hStdOutput = child_out.get();
    si.hStdError = child_out.get();
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), cmdline.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
      return std::unexpected(fmt::format("CreateProcessW({}) failed: {}", win32::to_utf8(exe),
                                         win32::os_error_text(GetLastError())));
    }
    CloseHandle(pi.hThread);
    client->process_.reset(pi.hProcess);
    client->pid_ = pi.dwProcessId;
  }  // the child's ends close here: the client holds the only copies

  // The thread's plain pointer stays valid because stop() joins it before the members go. With
  // child_out closed by now, the client's exit ends the pipe.
  client->reader_ = std::thread([c = client.get()] { c->read_output(); });

  const auto ready = client->wait_for("ready ", 0, 20s);
  if (!ready) {
    return std::unexpected(fmt::format("client {} never reported ready; output: {}", client->pid_,
                                       fmt::join(client->lines(), " | ")));
  }
  unsigned long pid = 0;
  unsigned long long hwnd = 0;
  // A line such as "ready pid=1234 hwnd=1a2b" gives pid 1234 and window 0x1a2b. The pid must be
  // the one CreateProcessW returned.
  if (std::sscanf(ready->c_str(), "ready pid=%lu hwnd=%llx", &pid, &hwnd) != 2 || pid != client->pid_) {
    return std::unexpected("bad ready line: " + *ready);
  }
  client->hwnd_ = reinterpret_cast<HWND>(static_cast<UINT_PTR>(hwnd));
  return client;
}

FakeClient::~FakeClient() { stop(); }

// Also handles a client whose start() failed early: without a process or a reader those steps are
// skipped.
void FakeClient::stop() {
  stdin_write_.reset();  // the client quits at the end of its input
  if (process_ && WaitForSingleObject(process_.get(), 3000) != WAIT_OBJECT_0) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), 5000);
  }
  // Joined after the process has gone, since its exit ends the blocking ReadFile, and before the
  // read handle that the thread uses is closed.
  if (reader_.joinable()) reader_.join();
  stdout_read_.reset();
}

void FakeClient::read_output() {
  // Holds an unfinished line between reads: "ok a\nok" followed by " b\n" gives the lines "ok a"
  // and "ok b".
  std::string pending;
  char buf[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(stdout_read_.get(), buf, sizeof buf, &got, nullptr) || got == 0) break;
    pending.append(buf, got);
    std::lock_guard lock(mutex_);
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
      std::string line = pending.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(std::move(line));
      pending.erase(0, nl + 1);
    }
    changed_.notify_all();
  }
  // Lets waiters give up at once when the client's output has ended, without sitting out their
  // timeout.
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

std::size_t FakeClient::mark() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::vector<std::string> FakeClient::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::optional<std::string> FakeClient::wait_for(std::string_view prefix, std::size_t from,
                                                std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  std::optional<std::string> found;
  changed_.wait_for(lock, timeout, [&] {
    for (std::size_t i = from; i < lines_.size(); ++i) {
      if (std::string_view(lines_[i]).starts_with(prefix)) {
        found = lines_[i];
        return true;
      }
    }
    // Tested after the scan, so a line that came just before the output ended is still found. A
    // timeout of zero still scans what is there.
    return closed_;
  });
  return found;
}

bool FakeClient::send(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  DWORD written = 0;
  return stdin_write_ && WriteFile(stdin_write_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

bool FakeClient::command(std::string_view line, std::string* reply, std::chrono::milliseconds timeout) {
  // Taken before sending, so a quick reply cannot fall before the search range. Event lines in
  // between are skipped, and replies are matched by position, not by the command's name.
  const std::size_t from = mark();
  if (!send(line)) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  std::optional<std::string> answer;
  changed_.wait_until(lock, deadline, [&] {
    for (std::size_t i = from; i < lines_.size(); ++i) {
      const std::string_view l = lines_[i];
      if (l.starts_with("ok ") || l.starts_with("fail ") || l.starts_with("error ")) {
        answer = lines_[i];
        return true;
      }
    }
    return closed_;
  });
  if (reply != nullptr) *reply = answer.value_or("");
  return answer && answer->starts_with("ok ");
}

bool FakeClient::set_title(std::wstring_view title, int window) {
  return command(fmt::format("@{} titlehex {}", window, hex_units(title)));
}

HWND FakeClient::open_window(std::wstring_view title) {
  std::string reply;
  if (!command("open " + win32::to_utf8(title), &reply)) return nullptr;
  unsigned long long hwnd = 0;
  if (std::sscanf(reply.c_str(), "ok open hwnd=%llx", &hwnd) != 1) return nullptr;
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(hwnd));
}

// ------------------------------------------------------------------ desktop

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    // Checked after the condition, which therefore runs at least once, even with a zero timeout,
    // and once more after the last sleep.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Sleep(20);
  }
}

std::vector<WindowInfo> visible_windows() {
  std::vector<WindowInfo> out;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        // Returning TRUE goes on to the next window; FALSE would end the listing here.
        if (!IsWindowVisible(hwnd)) return TRUE;
        WindowInfo info;
        info.hwnd = hwnd;
        GetWindowThreadProcessId(hwnd, &info.pid);
        // Room for 511 characters and the terminator; a longer title is cut.
        wchar_t title[512] = {};
        const int n = GetWindowTextW(hwnd, title, 512);
        info.title.assign(title, n > 0 ? static_cast<std::size_t>(n) : 0);
        reinterpret_cast<std::vector<WindowInfo>*>(param)->push_back(std::move(info));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

}  // namespace tarvo::testing
