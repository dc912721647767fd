// The daily log file shared by two processes: a second instance writes its
// refusal lines while the first is logging, and neither overwrites the other.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win32/support/clients.hpp"
#include "win32/support/file_helper.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Every line of every daily file in `dir`.
std::vector<std::string> log_lines(const fs::path& dir) {
  std::vector<std::string> lines;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // Matching the prefix takes in every day's file, so a run that passes midnight loses no lines.
    if (!entry.path().filename().string().starts_with("tarvo_rozu.log.")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

TEST(DailyLogFile, TwoProcessesAppendingAtOnceKeepEveryLine) {
  constexpr int kLines = 4000;
  testing::TempDir dir;
  // Manual reset, so that one SetEvent releases both helpers; an auto-reset event would let just
  // one go.
  auto start = testing::make_event(/*manual_reset=*/true);
  std::vector<std::unique_ptr<testing::FileHelper>> helpers;
  for (const wchar_t* tag : {L"first", L"second"}) {
    auto helper = testing::FileHelper::start(
        {L"log", dir.path().wstring(), testing::handle_arg(start), tag, std::to_wstring(kLines)});
    ASSERT_TRUE(helper) << helper.error();
    helpers.push_back(std::move(*helper));
  }
  // Both have opened the file once their start-up line is in it.
  ASSERT_TRUE(testing::wait_until(
      [&] {
        int started = 0;
        // Counted afresh on each poll. A line caught half written lacks this ending and is counted
        // on a later poll.
        for (const auto& line : log_lines(dir.path())) started += line.ends_with("Logging initialized version=\"2.0.0\"");
        return started == 2;
      },
      std::chrono::seconds(30)));
  SetEvent(start.get());
  for (auto& helper : helpers) ASSERT_EQ(helper->wait(60000), std::optional<DWORD>(0));

  // Has to match the whole line, so two writes run together or a cut line fail. Group 1 is the
  // helper's tag, group 2 the line number.
  const std::regex line_form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO tarvo_rozu::startup: \S+:\d+: (first|second) line (\d+)$)");
  std::vector<int> seen[2] = {std::vector<int>(kLines, 0), std::vector<int>(kLines, 0)};
  std::size_t broken = 0;
  for (const auto& line : log_lines(dir.path())) {
    if (line.ends_with("Logging initialized version=\"2.0.0\"")) continue;
    std::smatch m;
    const int index = std::regex_match(line, m, line_form) ? std::stoi(m[2].str()) : -1;
    if (index < 0 || index >= kLines) {
      // All broken lines are counted, but only the first five are printed.
      if (++broken <= 5) ADD_FAILURE() << "broken line: " << line;
      continue;
    }
    ++seen[m[1].str() == "first" ? 0 : 1][static_cast<std::size_t>(index)];
  }
  EXPECT_EQ(broken, 0u);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kLines; ++i) {
      // 0 means the line was lost, 2 or more that it was written again. Only the first such line
      // of each helper is reported.
      if (seen[p][static_cast<std::size_t>(i)] != 1) {
        ADD_FAILURE() << (p == 0 ? "first" : "second") << " line " << i << " appears " << seen[p][static_cast<std::size_t>(i)]
                      << " times";
        break;
      }
    }
  }
}

}  // namespace
}  // namespace tarvo
