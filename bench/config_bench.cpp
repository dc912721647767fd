// Reading the configuration store and parsing or writing config.json.
#include <benchmark/benchmark.h>

#include "models/config.hpp"
#include "models/config_store.hpp"

namespace {

using namespace tarvo;

// Times reading, parsing and writing one shared sample configuration. The sample starts from the
// parsed default text, or a plain Config if that fails to parse, and gains eight names, their
// colours and a position. Each benchmark prepares its input before the loop, so that work is not
// timed.
Config typical_config() {
  auto parsed = parse_config(DEFAULT_CONFIG);
  Config c = parsed ? *parsed : Config{};
  c.rozu_order = {"Aldebaran", "Bellatrix", "Capella", "Deneb", "Electra", "Fomalhaut", "Gienah", "Hadar"};
  std::uint8_t colour = 0;
  // Colours follow list order, from 0 for Aldebaran to 7 for Hadar.
  for (const auto& name : c.rozu_order) c.character_colors[name] = colour++;
  c.x = 640;
  c.y = 12;
  return c;
}

void BM_ReadConfig(benchmark::State& state) {
  const ConfigStore store(typical_config());
  for (auto _ : state) {
    Config copy = store.read();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ReadConfig);

void BM_ParseConfig(benchmark::State& state) {
  const std::string text = write_config(typical_config());
  state.SetBytesProcessed(0);
  for (auto _ : state) {
    auto parsed = parse_config(text);
    benchmark::DoNotOptimize(parsed);
  }
  // Set after the loop, when the iteration count is final: 1000 passes over 500 bytes report
  // 500000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseConfig);

void BM_WriteConfig(benchmark::State& state) {
  const Config config = typical_config();
  for (auto _ : state) {
    std::string text = write_config(config);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteConfig);

}  // namespace
