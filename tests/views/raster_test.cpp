// The rasteriser against small hand-made draw lists, pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>

#include <imgui.h>

#include "views/raster.hpp"

namespace tarvo::raster {
namespace {

constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

ImDrawVert vert(float x, float y, ImU32 col = kWhite, float u = 0, float v = 0) {
  ImDrawVert out;
  out.pos = ImVec2(x, y);
  out.uv = ImVec2(u, v);
  out.col = col;
  return out;
}

// One draw list of quads (two triangles each), one command per call of add.
class Lists {
 public:
  Lists() : list_(nullptr) {}

  // A quad from (x0, y0) to (x1, y1) with UVs 0..1, drawn with its own command.
  void quad(float x0, float y0, float x1, float y1, ImU32 col, const Texture* texture = nullptr,
            ImVec4 clip = ImVec4(-1e4f, -1e4f, 1e4f, 1e4f)) {
    const auto base = static_cast<unsigned int>(list_.VtxBuffer.Size);
    list_.VtxBuffer.push_back(vert(x0, y0, col, 0, 0));
    list_.VtxBuffer.push_back(vert(x1, y0, col, 1, 0));
    list_.VtxBuffer.push_back(vert(x1, y1, col, 1, 1));
    list_.VtxBuffer.push_back(vert(x0, y1, col, 0, 1));
    ImDrawCmd cmd;
    cmd.ClipRect = clip;
    cmd.TextureId = texture ? texture_id(*texture) : ImTextureID{};
    cmd.IdxOffset = static_cast<unsigned int>(list_.IdxBuffer.Size);
    cmd.ElemCount = 6;
    cmd.VtxOffset = base;  // indices are relative to the command's vertices
    for (ImDrawIdx i : {0, 1, 2, 0, 2, 3}) list_.IdxBuffer.push_back(i);
    list_.CmdBuffer.push_back(cmd);
  }

  void callback(ImDrawCallback fn, void* data) {
    ImDrawCmd cmd;
    cmd.UserCallback = fn;
    cmd.UserCallbackData = data;
    list_.CmdBuffer.push_back(cmd);
  }

  void render(Pixmap& target, ImVec2 display_pos = ImVec2(0, 0), ImVec2 scale = ImVec2(1, 1)) {
    ImDrawList* lists[] = {&list_};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.DisplayPos = display_pos;
    data.DisplaySize = ImVec2(static_cast<float>(target.width) / scale.x, static_cast<float>(target.height) / scale.y);
    data.FramebufferScale = scale;
    raster::render(data, target.surface());
  }

 private:
  ImDrawList list_;
};

constexpr Pixel kBlack = pixel(0, 0, 0);
constexpr Pixel kGrey = pixel(50, 50, 50);

TEST(Raster, SolidTriangleCoversThePixelCentresInsideWithTheTopLeftRule) {
  Pixmap target(4, 4, kBlack);
  const ImDrawVert a = vert(0, 0, IM_COL32(255, 0, 0, 255));
  const ImDrawVert b = vert(4, 0, IM_COL32(255, 0, 0, 255));
  const ImDrawVert c = vert(0, 4, IM_COL32(255, 0, 0, 255));
  draw_triangle(target.surface(), a, b, c, nullptr, Clip{0, 0, 4, 4});
  // Centres on the diagonal (x + y = 3) lie on its bottom-right edge: not drawn.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(target.at(x, y), x + y <= 2 ? pixel(255, 0, 0) : kBlack) << x << "," << y;
    }
  }
}

TEST(Raster, TrianglesSharingAnEdgeDrawEachPixelOnce) {
  // Half-transparent white over black: a pixel drawn twice would be lighter,
  // a pixel missed would stay black. Both windings, fractional corners.
  struct Case {
    ImVec2 p[4];
  };
  const Case cases[] = {
      {{{0, 0}, {8, 0}, {8, 8}, {0, 8}}},
      {{{0.3f, 0.7f}, {7.6f, 0.2f}, {7.9f, 7.3f}, {0.1f, 7.8f}}},
      {{{0.3f, 0.7f}, {0.1f, 7.8f}, {7.9f, 7.3f}, {7.6f, 0.2f}}},
  };
  const ImU32 half = IM_COL32(255, 255, 255, 128);
  for (const auto& c : cases) {
    Pixmap target(8, 8, kBlack);
    const ImDrawVert v[4] = {vert(c.p[0].x, c.p[0].y, half), vert(c.p[1].x, c.p[1].y, half),
                             vert(c.p[2].x, c.p[2].y, half), vert(c.p[3].x, c.p[3].y, half)};
    draw_triangle(target.surface(), v[0], v[1], v[2], nullptr, Clip{0, 0, 8, 8});
    draw_triangle(target.surface(), v[0], v[2], v[3], nullptr, Clip{0, 0, 8, 8});
    int once = 0;
    for (int y = 1; y < 7; ++y) {
      for (int x = 1; x < 7; ++x) {
        EXPECT_EQ(target.at(x, y), pixel(128, 128, 128, 255)) << x << "," << y;
        ++once;
      }
    }
    EXPECT_EQ(once, 36);
  }
}

TEST(Raster, TexturedQuadSamplesBilinearlyAndModulatesByTheVertexColour) {
  // 2 × 2 texels: red, green / blue, white (RGBA, red first).
  const std::uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  const Texture texture{2, 2, TextureFormat::Rgba32, texels};

  Pixmap exact(2, 2, kBlack);
  Lists one;
  one.quad(0, 0, 2, 2, kWhite, &texture);
  one.render(exact);
  EXPECT_EQ(exact.at(0, 0), pixel(255, 0, 0));
  EXPECT_EQ(exact.at(1, 0), pixel(0, 255, 0));
  EXPECT_EQ(exact.at(0, 1), pixel(0, 0, 255));
  EXPECT_EQ(exact.at(1, 1), pixel(255, 255, 255));

  // Magnified twice: pixel centres fall between texels; edges clamp.
  Pixmap big(4, 4, kBlack);
  Lists two;
  two.quad(0, 0, 4, 4, kWhite, &texture);
  two.render(big);
  EXPECT_EQ(big.at(0, 0), pixel(255, 0, 0));
  EXPECT_EQ(big.at(1, 0), pixel(191, 64, 0));   // ¾ red, ¼ green
  EXPECT_EQ(big.at(2, 0), pixel(64, 191, 0));
  EXPECT_EQ(big.at(3, 3), pixel(255, 255, 255));
  EXPECT_EQ(big.at(1, 1), pixel(159, 64, 64));  // red 9/16, green 3/16, blue 3/16, white 1/16

  // The pixel is texel × vertex colour; coverage textures are white with alpha.
  Pixmap tinted(2, 2, kBlack);
  Lists three;
  three.quad(0, 0, 2, 2, IM_COL32(128, 64, 255, 255), &texture);
  three.render(tinted);
  EXPECT_EQ(tinted.at(1, 1), pixel(128, 64, 255));
  EXPECT_EQ(tinted.at(0, 0), pixel(128, 0, 0));
  const std::uint8_t coverage[] = {255, 0, 51, 102};
  const Texture glyph{2, 2, TextureFormat::Alpha8, coverage};
  Pixmap text(2, 2, kBlack);
  Lists four;
  four.quad(0, 0, 2, 2, IM_COL32(200, 100, 0, 255), &glyph);
  four.render(text);
  EXPECT_EQ(text.at(0, 0), pixel(200, 100, 0));
  EXPECT_EQ(text.at(1, 0), kBlack);
  EXPECT_EQ(text.at(0, 1), pixel(40, 20, 0));  // 20 % coverage
}

// Upright quads take a faster path (taps found per row and column) than
// other textured triangles. A quad at fractional corners, stretched and
// squeezed like a picture at 150 %, must look the same as the transposed
// texture drawn through the general path with its UVs transposed.
TEST(Raster, UprightTexturedQuadsMatchTheGeneralPathAtFractionalPlaces) {
  constexpr int kW = 5;
  constexpr int kH = 3;
  std::uint8_t texels[kW * kH * 4];
  std::uint8_t transposed[kW * kH * 4];
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      for (int k = 0; k < 4; ++k) {
        const auto v = static_cast<std::uint8_t>((x * 53 + y * 97 + k * 31) % 256 | (k == 3 ? 0x80 : 0));
        texels[(y * kW + x) * 4 + k] = v;
        transposed[(x * kH + y) * 4 + k] = v;
      }
    }
  }
  const Texture upright{kW, kH, TextureFormat::Rgba32, texels};
  const Texture sideways{kH, kW, TextureFormat::Rgba32, transposed};
  const Clip all{0, 0, 16, 12};
  const float x0 = 0.3f, y0 = 0.7f, x1 = 13.1f, y1 = 8.6f;
  const auto draw = [&](Pixmap& out, const Texture& t, bool swap) {
    const auto at = [&](float x, float y, float u, float v) { return swap ? vert(x, y, kWhite, v, u) : vert(x, y, kWhite, u, v); };
    const ImDrawVert a = at(x0, y0, 0, 0), b = at(x1, y0, 1, 0), c = at(x1, y1, 1, 1), d = at(x0, y1, 0, 1);
    draw_triangle(out.surface(), a, b, c, &t, all);
    draw_triangle(out.surface(), a, c, d, &t, all);
  };
  Pixmap fast(16, 12, kGrey);
  Pixmap general(16, 12, kGrey);
  draw(fast, upright, false);
  draw(general, sideways, true);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Pixel p = fast.at(x, y);
      const Pixel q = general.at(x, y);
      for (int shift : {0, 8, 16, 24}) {
        EXPECT_LE(std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)), 1)
            << "at (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(fast.at(0, 0), kGrey);     // (0.5, 0.5) lies above the quad
  EXPECT_NE(fast.at(1, 1), kGrey);
  EXPECT_EQ(fast.at(13, 8), kGrey);    // (13.5, 8.5) lies right of the quad
}

TEST(Raster, ClipRectanglesFollowDisplayPosAndFramebufferScale) {
  struct Case {
    ImVec2 display_pos;
    ImVec2 scale;
    ImVec4 clip;
    Clip expected;  // in pixels
  };
  const Case cases[] = {
      {{0, 0}, {1, 1}, {2, 1, 5, 3}, {2, 1, 5, 3}},
      {{10, 20}, {1, 1}, {12, 21, 15, 23}, {2, 1, 5, 3}},
      {{10, 20}, {2, 2}, {11, 20, 13, 21}, {2, 0, 6, 2}},
      {{0, 0}, {1.5f, 1.5f}, {1, 1, 3, 3}, {1, 2, 4, 5}},  // 1.5..4.5 truncated like a bottom-up scissor box
      {{0, 0}, {1, 1}, {3, 3, 3, 5}, {0, 0, 0, 0}},         // empty: nothing drawn
  };
  for (const auto& c : cases) {
    Pixmap target(8, 6, kGrey);
    Lists lists;
    lists.quad(c.display_pos.x - 100, c.display_pos.y - 100, c.display_pos.x + 100, c.display_pos.y + 100,
               IM_COL32(0, 200, 0, 255), nullptr, c.clip);
    lists.render(target, c.display_pos, c.scale);
    for (int y = 0; y < target.height; ++y) {
      for (int x = 0; x < target.width; ++x) {
        const bool inside = x >= c.expected.x0 && x < c.expected.x1 && y >= c.expected.y0 && y < c.expected.y1;
        EXPECT_EQ(target.at(x, y), inside ? pixel(0, 200, 0) : kGrey)
            << x << "," << y << " clip " << c.clip.x << "," << c.clip.y << " scale " << c.scale.x;
      }
    }
  }
}

TEST(Raster, AlphaBlendsStraightOverTheBackground) {
  struct Case {
    Pixel background;
    ImU32 colour;
    Pixel expected;
  };
  const Case cases[] = {
      // 255·a + 50·(1 − a), a = 128/255; alpha 128 + 255·(1 − a) = 255
      {kGrey, IM_COL32(255, 0, 0, 128), pixel(153, 25, 25, 255)},
      {pixel(0, 0, 0, 0), IM_COL32(255, 0, 0, 128), pixel(128, 0, 0, 128)},
      {kGrey, IM_COL32(255, 0, 0, 0), kGrey},
      {kGrey, IM_COL32(10, 20, 30, 255), pixel(10, 20, 30, 255)},
  };
  for (const auto& c : cases) {
    Pixmap target(3, 3, c.background);
    Lists lists;
    lists.quad(0, 0, 3, 3, c.colour);
    lists.render(target);
    EXPECT_EQ(target.at(1, 1), c.expected) << std::hex << c.colour;
  }
}

TEST(Raster, CommandsUseTheirVertexOffsetAndCallbacksRunInsteadOfDrawing) {
  Pixmap target(6, 2, kBlack);
  Lists lists;
  lists.quad(0, 0, 2, 2, IM_COL32(255, 0, 0, 255));
  int calls = 0;
  lists.callback([](const ImDrawList*, const ImDrawCmd* cmd) { ++*static_cast<int*>(cmd->UserCallbackData); },
                 &calls);
  lists.callback(ImDrawCallback_ResetRenderState, nullptr);
  lists.quad(4, 0, 6, 2, IM_COL32(0, 0, 255, 255));
  lists.render(target);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(target.at(1, 1), pixel(255, 0, 0));
  EXPECT_EQ(target.at(3, 1), kBlack);
  EXPECT_EQ(target.at(4, 0), pixel(0, 0, 255));
}

}  // namespace
}  // namespace tarvo::raster
