// DejaVu Sans, embedded, loaded into the ImGui atlas at every text size the
// bar and the panel use (scaled by the monitor's DPI factor).
#pragma once

#include <map>

struct ImFont;
struct ImFontAtlas;

namespace tarvo {

class Fonts {
 public:
  // Adds the sizes to the atlas; the default text size is 16.
  void load(ImFontAtlas& atlas, float scale);
  // The font of a logical size (the nearest loaded one).
  ImFont* get(float size) const;

 private:
  std::map<int, ImFont*> by_size_;
};

}  // namespace tarvo
