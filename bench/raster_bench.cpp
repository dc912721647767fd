// Rasterising one frame of the view with the software rasteriser: the bar
// with three tabs (one with a tooltip showing), and the open settings panel
// with its inputs filled and three colour rows, at 100 % and 150 %. The draw lists are built once; only the
// rasterising (clear and draw) is timed.
#include <benchmark/benchmark.h>

#include "views/render_view.hpp"

namespace {

using namespace tarvo;

TarvoRozu bar_state(bool open) {
  TarvoRozu s;
  s.instances = {TabInstance{11, "Kiwi - Warden - 3.1.2.5 - Release", false, "Kiwi"},
                 TabInstance{12, "Lime - Fletcher - 3.1.2.5 - Release", true, "Lime"},
                 TabInstance{13, "Pear - Alchemist - 3.1.2.5 - Release", false, "Pear"}};
  s.character_colors = {{"Kiwi", 3}, {"Pear", 6}};
  s.bar_width = bar_width_for(s.instances.size());
  s.settings_open = open;
  s.draft = draft_from_config(Config{});  // the panel's inputs as it opens
  return s;
}

void BM_Rasterise(benchmark::State& state, bool open, float scale) {
  OffscreenView view(scale);
  const TarvoRozu s = bar_state(open);
  raster::Pixmap target = view.render(s, ImVec2(10, 10), 3);
  for (auto _ : state) {
    view.rasterise_again(target);
    benchmark::DoNotOptimize(target.pixels.data());
  }
  state.counters["pixels"] = static_cast<double>(target.width) * target.height;
}

BENCHMARK_CAPTURE(BM_Rasterise, bar_100, false, 1.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Rasterise, bar_150, false, 1.5f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Rasterise, open_panel_100, true, 1.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Rasterise, open_panel_150, true, 1.5f)->Unit(benchmark::kMicrosecond);

// Building the font atlas (at start-up, on a scale change, and when a name
// brings new characters).
void BM_FontAtlas(benchmark::State& state, float scale) {
  for (auto _ : state) {
    ImFontAtlas atlas;
    Fonts fonts;
    fonts.note_text("\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB0 \xCE\x9E\xCE\xAD\xCE\xBD\xCE\xB9\xCE\xB1");
    fonts.load(atlas, scale);
    benchmark::DoNotOptimize(atlas.TexPixelsAlpha8);
  }
}
BENCHMARK_CAPTURE(BM_FontAtlas, at_100, 1.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FontAtlas, at_150, 1.5f)->Unit(benchmark::kMillisecond);

}  // namespace
