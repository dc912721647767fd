// Times save_config (write, flush, rename) in the real local application-data
// folder and prints the figures. Any config.json there is put back afterwards.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "models/config.hpp"

int main() {
  using namespace tarvo;
  auto dir = config_dir();
  if (!dir) {
    std::fprintf(stderr, "config_dir failed: %s\n", dir.error().message().c_str());
    return 1;
  }
  const std::filesystem::path file = *dir / "config.json";
  // Holds the file's bytes in memory for the whole run; it stays empty when the file cannot be
  // opened, and the end of main then deletes what the runs wrote.
  std::optional<std::string> original;
  if (std::ifstream in(file, std::ios::binary); in) {
    original = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  Config config = parse_config(DEFAULT_CONFIG).value();
  config.rozu_order = {"Aldebaran", "Bellatrix", "Capella", "Deneb", "Electra", "Fomalhaut", "Gienah", "Hadar"};
  // Gives the eight names the colours 0 to 7, so the saved file has a filled list and map.
  for (std::size_t i = 0; i < config.rozu_order.size(); ++i) {
    config.character_colors[config.rozu_order[i]] = static_cast<std::uint8_t>(i);
  }

  constexpr int kRuns = 200;
  std::vector<double> micros;
  micros.reserve(kRuns);
  int failures = 0;
  // 210 saves in all: the first ten warm up and go untimed, yet a failure among them still counts
  // in failures and the exit status.
  for (int i = 0; i < kRuns + 10; ++i) {
    // A new x each time makes every save's configuration differ from the one before.
    config.x = i;
    const auto start = std::chrono::steady_clock::now();
    const auto saved = save_config(config);
    const auto stop = std::chrono::steady_clock::now();
    if (!saved) ++failures;
    if (i >= 10) micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }

  if (original) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << *original;
  } else {
    DeleteFileW(file.c_str());
  }

  std::sort(micros.begin(), micros.end());
  double sum = 0;
  for (double m : micros) sum += m;
  std::printf("save_config under this system: %d runs, %d failures\n", kRuns, failures);
  // The samples must be sorted by here: with 200 of them the median is index 100 and p90 is index
  // 180.
  std::printf("  mean %.1f us, median %.1f us, p90 %.1f us, min %.1f us, max %.1f us\n", sum / micros.size(),
              micros[micros.size() / 2], micros[micros.size() * 9 / 10], micros.front(), micros.back());
  return failures == 0 ? 0 : 1;
}
