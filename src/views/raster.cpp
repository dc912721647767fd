// The rasteriser of Dear ImGui draw lists. Sections, in order:
//   colours        unpacking, texel reads, bilinear sampling, blending
//   geometry       fixed-point snapping, edge functions, the top-left bias
//   fill           a whole surface in one colour
//   spans          the pixels of a row inside a triangle, blended at once
//   lookups        the font atlas (Alpha8) and pictures (RGBA) through
//                  separable bilinear taps
//   draw_triangle  one triangle: spans, interpolation, sampling
//   render         a draw list: clip rectangles, callbacks, triangles
#include "views/raster.hpp"

#include <algorithm>
#include <cmath>

namespace tarvo::raster {

namespace {

// Vertex positions snap to 1/256 pixel, so edges are exact integers and two
// triangles sharing an edge agree on every pixel along it.
constexpr int kSubBits = 8;
constexpr std::int64_t kSub = 1 << kSubBits;
constexpr std::int64_t kHalf = kSub / 2;

struct Colour {
  float r, g, b, a;  // 0..255
};

Colour unpack(ImU32 c) {
  return {static_cast<float>((c >> IM_COL32_R_SHIFT) & 0xFF), static_cast<float>((c >> IM_COL32_G_SHIFT) & 0xFF),
          static_cast<float>((c >> IM_COL32_B_SHIFT) & 0xFF), static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF)};
}

Colour texel(const Texture& t, int x, int y) {
  const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) + static_cast<std::size_t>(x);
  if (t.format == TextureFormat::Alpha8) return {255.0f, 255.0f, 255.0f, static_cast<float>(t.pixels[i])};
  const std::uint8_t* p = t.pixels + i * 4;
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3])};
}

// Bilinear filtering with texel centres at +0.5, clamped at the edges.
Colour sample(const Texture* t, float u, float v) {
  if (!t || !t->pixels || t->width <= 0 || t->height <= 0) return {255.0f, 255.0f, 255.0f, 255.0f};
  const float fx = u * static_cast<float>(t->width) - 0.5f;
  const float fy = v * static_cast<float>(t->height) - 0.5f;
  const float flx = std::floor(fx);
  const float fly = std::floor(fy);
  const float tx = fx - flx;
  const float ty = fy - fly;
  const int x0 = std::clamp(static_cast<int>(flx), 0, t->width - 1);
  const int x1 = std::clamp(static_cast<int>(flx) + 1, 0, t->width - 1);
  const int y0 = std::clamp(static_cast<int>(fly), 0, t->height - 1);
  const int y1 = std::clamp(static_cast<int>(fly) + 1, 0, t->height - 1);
  const Colour c00 = texel(*t, x0, y0);
  if (tx == 0.0f && ty == 0.0f) return c00;
  const Colour c10 = texel(*t, x1, y0);
  const Colour c01 = texel(*t, x0, y1);
  const Colour c11 = texel(*t, x1, y1);
  const auto mix = [&](float a, float b, float c, float d) {
    const float top = a + (b - a) * tx;
    const float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
  };
  return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
          mix(c00.a, c10.a, c01.a, c11.a)};
}

Colour modulate(const Colour& t, const Colour& c) {
  constexpr float k = 1.0f / 255.0f;
  return {t.r * c.r * k, t.g * c.g * k, t.b * c.b * k, t.a * c.a * k};
}

std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Straight alpha: colour src·a + dst·(1−a), alpha a + dst_a·(1−a).
void blend(Pixel& dst, const Colour& src) {
  if (src.a <= 0.0f) return;
  if (src.a >= 255.0f) {
    dst = pixel(to_byte(src.r), to_byte(src.g), to_byte(src.b), 255);
    return;
  }
  const float a = src.a * (1.0f / 255.0f);
  const float ia = 1.0f - a;
  dst = pixel(to_byte(src.r * a + static_cast<float>(red(dst)) * ia),
              to_byte(src.g * a + static_cast<float>(green(dst)) * ia),
              to_byte(src.b * a + static_cast<float>(blue(dst)) * ia), to_byte(src.a + static_cast<float>(alpha(dst)) * ia));
}

struct Fixed {
  std::int64_t x, y;
};

Fixed snap(const ImVec2& p) {
  return {static_cast<std::int64_t>(std::llround(static_cast<double>(p.x) * kSub)),
          static_cast<std::int64_t>(std::llround(static_cast<double>(p.y) * kSub))};
}

std::int64_t orient(const Fixed& a, const Fixed& b, std::int64_t px, std::int64_t py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Pixels on an edge belong to the triangle only on its top and left edges.
std::int64_t bias(const Fixed& a, const Fixed& b) {
  const std::int64_t dx = b.x - a.x;
  const std::int64_t dy = b.y - a.y;
  return (dy < 0 || (dy == 0 && dx > 0)) ? 0 : -1;
}

std::int64_t floor_div(std::int64_t v, std::int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

}  // namespace

void fill(const Surface& target, Pixel colour) {
  for (int y = 0; y < target.height; ++y) std::fill_n(&target.at(0, y), target.width, colour);
}

namespace {

std::int64_t ceil_div(std::int64_t v, std::int64_t d) { return -floor_div(-v, d); }

// The columns [lo, hi] of a row inside all three edges: each edge value is
// row[k] + step[k]·(x − x0) and must not be negative. Exact integer bounds, so
// the span covers the same pixels as testing every one.
bool row_span(const std::int64_t row[3], const std::int64_t step[3], int x0, int x1, int& lo, int& hi) {
  std::int64_t first = 0;
  std::int64_t last = x1 - x0;
  for (int k = 0; k < 3; ++k) {
    if (step[k] > 0) {
      first = std::max(first, ceil_div(-row[k], step[k]));
    } else if (step[k] < 0) {
      last = std::min(last, floor_div(row[k], -step[k]));
    } else if (row[k] < 0) {
      return false;
    }
  }
  if (first > last) return false;
  lo = x0 + static_cast<int>(first);
  hi = x0 + static_cast<int>(last);
  return true;
}

// One source colour over a run of pixels. An opaque colour is a plain fill;
// otherwise runs of equal destination pixels (backgrounds) blend once.
void blend_span(Pixel* out, int count, const Colour& src) {
  if (src.a <= 0.0f) return;
  if (src.a >= 255.0f) {
    std::fill_n(out, count, pixel(to_byte(src.r), to_byte(src.g), to_byte(src.b), 255));
    return;
  }
  Pixel last_in = out[0];
  Pixel last_out = last_in;
  blend(last_out, src);
  for (int i = 0; i < count; ++i) {
    if (out[i] != last_in) {
      last_in = out[i];
      last_out = last_in;
      blend(last_out, src);
    }
    out[i] = last_out;
  }
}

// Bilinear sample of an Alpha8 texture (white with coverage): the same
// arithmetic as sample(), with the colour channels known to stay 255.
Colour sample_alpha8(const Texture& t, float u, float v) {
  const float fx = u * static_cast<float>(t.width) - 0.5f;
  const float fy = v * static_cast<float>(t.height) - 0.5f;
  const float flx = std::floor(fx);
  const float fly = std::floor(fy);
  const float tx = fx - flx;
  const float ty = fy - fly;
  const int ix = static_cast<int>(flx);
  const int iy = static_cast<int>(fly);
  const int x0 = std::clamp(ix, 0, t.width - 1);
  const int y0 = std::clamp(iy, 0, t.height - 1);
  const std::uint8_t* r0 = t.pixels + static_cast<std::size_t>(y0) * static_cast<std::size_t>(t.width);
  const float a00 = static_cast<float>(r0[x0]);
  if (tx == 0.0f && ty == 0.0f) return {255.0f, 255.0f, 255.0f, a00};
  const int x1 = std::clamp(ix + 1, 0, t.width - 1);
  const int y1 = std::clamp(iy + 1, 0, t.height - 1);
  const std::uint8_t* r1 = t.pixels + static_cast<std::size_t>(y1) * static_cast<std::size_t>(t.width);
  const float a10 = static_cast<float>(r0[x1]);
  const float a01 = static_cast<float>(r1[x0]);
  const float a11 = static_cast<float>(r1[x1]);
  const float top = a00 + (a10 - a00) * tx;
  const float bottom = a01 + (a11 - a01) * tx;
  return {255.0f, 255.0f, 255.0f, top + (bottom - top) * ty};
}

// Bilinear sample of an Rgba32 texture: the same arithmetic as sample(),
// without its checks (the caller made them) and with the texels read in place.
Colour sample_rgba32(const Texture& t, float u, float v) {
  const float fx = u * static_cast<float>(t.width) - 0.5f;
  const float fy = v * static_cast<float>(t.height) - 0.5f;
  const float flx = std::floor(fx);
  const float fly = std::floor(fy);
  const float tx = fx - flx;
  const float ty = fy - fly;
  const int ix = static_cast<int>(flx);
  const int iy = static_cast<int>(fly);
  const std::size_t w = static_cast<std::size_t>(t.width);
  const std::size_t x0 = static_cast<std::size_t>(std::clamp(ix, 0, t.width - 1));
  const std::size_t y0 = static_cast<std::size_t>(std::clamp(iy, 0, t.height - 1));
  const std::uint8_t* p00 = t.pixels + (y0 * w + x0) * 4;
  if (tx == 0.0f && ty == 0.0f) {
    return {static_cast<float>(p00[0]), static_cast<float>(p00[1]), static_cast<float>(p00[2]),
            static_cast<float>(p00[3])};
  }
  const std::size_t x1 = static_cast<std::size_t>(std::clamp(ix + 1, 0, t.width - 1));
  const std::size_t y1 = static_cast<std::size_t>(std::clamp(iy + 1, 0, t.height - 1));
  const std::uint8_t* p10 = t.pixels + (y0 * w + x1) * 4;
  const std::uint8_t* p01 = t.pixels + (y1 * w + x0) * 4;
  const std::uint8_t* p11 = t.pixels + (y1 * w + x1) * 4;
  float out[4];
  for (int k = 0; k < 4; ++k) {
    const float a = static_cast<float>(p00[k]);
    const float b = static_cast<float>(p10[k]);
    const float c = static_cast<float>(p01[k]);
    const float d = static_cast<float>(p11[k]);
    const float top = a + (b - a) * tx;
    const float bottom = c + (d - c) * tx;
    out[k] = top + (bottom - top) * ty;
  }
  return {out[0], out[1], out[2], out[3]};
}

// One axis of a separable bilinear lookup: the two texel indices and the
// second one's weight in 1/256 steps.
struct Tap {
  int i0, i1;
  int w;
};

// The taps for `count` pixel centres starting at `first` (texture coordinate
// at that centre) and moving by `step` per pixel, over `size` texels.
void taps(Tap* out, int count, double first, double step, int size) {
  for (int i = 0; i < count; ++i) {
    const double f = (first + step * i) * size - 0.5;
    const double fl = std::floor(f);
    const int ix = static_cast<int>(fl);
    int w = static_cast<int>(std::lround((f - fl) * 256.0));
    int lo = ix;
    if (w == 256) {
      ++lo;
      w = 0;
    }
    out[i] = {std::clamp(lo, 0, size - 1), std::clamp(lo + 1, 0, size - 1), w};
  }
}

// One channel of the four corner texels mixed with integer weights (sum 65536).
inline float mix_taps(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, int wx, int wy) {
  const std::uint32_t top = a * static_cast<std::uint32_t>(256 - wx) + b * static_cast<std::uint32_t>(wx);
  const std::uint32_t bottom = c * static_cast<std::uint32_t>(256 - wx) + d * static_cast<std::uint32_t>(wx);
  const std::uint32_t v = top * static_cast<std::uint32_t>(256 - wy) + bottom * static_cast<std::uint32_t>(wy);
  return static_cast<float>(v) * (1.0f / 65536.0f);
}

}  // namespace

void draw_triangle(const Surface& target, const ImDrawVert& va, const ImDrawVert& vb, const ImDrawVert& vc,
                   const Texture* texture, const Clip& clip) {
  const ImDrawVert* v[3] = {&va, &vb, &vc};
  Fixed p[3] = {snap(va.pos), snap(vb.pos), snap(vc.pos)};
  std::int64_t area = orient(p[0], p[1], p[2].x, p[2].y);
  if (area == 0) return;
  if (area < 0) {
    std::swap(p[1], p[2]);
    std::swap(v[1], v[2]);
    area = -area;
  }

  const int cx0 = std::max(clip.x0, 0);
  const int cy0 = std::max(clip.y0, 0);
  const int cx1 = std::min(clip.x1, target.width);
  const int cy1 = std::min(clip.y1, target.height);
  const std::int64_t min_x = std::min({p[0].x, p[1].x, p[2].x});
  const std::int64_t max_x = std::max({p[0].x, p[1].x, p[2].x});
  const std::int64_t min_y = std::min({p[0].y, p[1].y, p[2].y});
  const std::int64_t max_y = std::max({p[0].y, p[1].y, p[2].y});
  const int x0 = static_cast<int>(std::max<std::int64_t>(cx0, floor_div(min_x, kSub)));
  const int x1 = static_cast<int>(std::min<std::int64_t>(cx1 - 1, floor_div(max_x, kSub)));
  const int y0 = static_cast<int>(std::max<std::int64_t>(cy0, floor_div(min_y, kSub)));
  const int y1 = static_cast<int>(std::min<std::int64_t>(cy1 - 1, floor_div(max_y, kSub)));
  if (x0 > x1 || y0 > y1) return;

  // Edge k is opposite vertex k; its value over the area is vertex k's weight.
  const Fixed* e[3][2] = {{&p[1], &p[2]}, {&p[2], &p[0]}, {&p[0], &p[1]}};
  std::int64_t step_x[3];
  std::int64_t step_y[3];
  std::int64_t row[3];
  std::int64_t edge_bias[3];
  const std::int64_t sx = static_cast<std::int64_t>(x0) * kSub + kHalf;
  const std::int64_t sy = static_cast<std::int64_t>(y0) * kSub + kHalf;
  for (int k = 0; k < 3; ++k) {
    const Fixed& a = *e[k][0];
    const Fixed& b = *e[k][1];
    step_x[k] = -(b.y - a.y) * kSub;
    step_y[k] = (b.x - a.x) * kSub;
    edge_bias[k] = bias(a, b);
    row[k] = orient(a, b, sx, sy) + edge_bias[k];
  }

  const Colour c0 = unpack(v[0]->col);
  const Colour c1 = unpack(v[1]->col);
  const Colour c2 = unpack(v[2]->col);
  const bool flat_colour = v[0]->col == v[1]->col && v[1]->col == v[2]->col;
  // Without pixels every sample is white, wherever the UVs point.
  const bool textured = texture && texture->pixels && texture->width > 0 && texture->height > 0;
  const bool flat_uv = !textured || (v[0]->uv.x == v[1]->uv.x && v[1]->uv.x == v[2]->uv.x &&
                                     v[0]->uv.y == v[1]->uv.y && v[1]->uv.y == v[2]->uv.y);
  // Solid fills (every UV on the atlas's white texel) sample once.
  const Colour flat_texel = flat_uv ? sample(texture, v[0]->uv.x, v[0]->uv.y) : Colour{};

  if (flat_uv && flat_colour) {
    const Colour src = modulate(flat_texel, c0);
    if (src.a <= 0.0f) return;
    for (int y = y0; y <= y1; ++y) {
      int lo = 0;
      int hi = 0;
      if (row_span(row, step_x, x0, x1, lo, hi)) blend_span(&target.at(lo, y), hi - lo + 1, src);
      for (int k = 0; k < 3; ++k) row[k] += step_y[k];
    }
    return;
  }

  const float inv_area = 1.0f / static_cast<float>(area);
  const Colour d1{c1.r - c0.r, c1.g - c0.g, c1.b - c0.b, c1.a - c0.a};
  const Colour d2{c2.r - c0.r, c2.g - c0.g, c2.b - c0.b, c2.a - c0.a};
  const float u0 = v[0]->uv.x;
  const float v0 = v[0]->uv.y;
  const float du1 = v[1]->uv.x - u0;
  const float du2 = v[2]->uv.x - u0;
  const float dv1 = v[1]->uv.y - v0;
  const float dv2 = v[2]->uv.y - v0;
  const bool alpha8 = textured && texture->format == TextureFormat::Alpha8;

  // Glyphs and pictures are axis-aligned quads in one colour: u follows x
  // alone and v follows y alone, so the texel taps and their weights are
  // found once per column and once per row instead of at every pixel.
  if (textured && !flat_uv && flat_colour) {
    const double ia = 1.0 / static_cast<double>(area);
    const double dudx = (du1 * static_cast<double>(step_x[1]) + du2 * static_cast<double>(step_x[2])) * ia;
    const double dudy = (du1 * static_cast<double>(step_y[1]) + du2 * static_cast<double>(step_y[2])) * ia;
    const double dvdx = (dv1 * static_cast<double>(step_x[1]) + dv2 * static_cast<double>(step_x[2])) * ia;
    const double dvdy = (dv1 * static_cast<double>(step_y[1]) + dv2 * static_cast<double>(step_y[2])) * ia;
    const double span_w = static_cast<double>(x1 - x0 + 1);
    const double span_h = static_cast<double>(y1 - y0 + 1);
    // Cross terms too small to move a sample by 1/1024 texel anywhere in the box.
    if (std::abs(dudy) * span_h * texture->width < 1.0 / 1024 && std::abs(dvdx) * span_w * texture->height < 1.0 / 1024) {
      // Vertex 0 sits at p[0]; pixel centres are at +0.5.
      const double px = static_cast<double>(p[0].x) / kSub;
      const double py = static_cast<double>(p[0].y) / kSub;
      thread_local std::vector<Tap> columns;
      thread_local std::vector<Tap> rows;
      columns.resize(static_cast<std::size_t>(x1 - x0 + 1));
      rows.resize(static_cast<std::size_t>(y1 - y0 + 1));
      taps(columns.data(), x1 - x0 + 1, u0 + dudx * (x0 + 0.5 - px), dudx, texture->width);
      taps(rows.data(), y1 - y0 + 1, v0 + dvdy * (y0 + 0.5 - py), dvdy, texture->height);
      const std::size_t tw = static_cast<std::size_t>(texture->width);
      for (int y = y0; y <= y1; ++y) {
        int lo = 0;
        int hi = 0;
        if (row_span(row, step_x, x0, x1, lo, hi)) {
          const Tap& r = rows[static_cast<std::size_t>(y - y0)];
          const std::uint8_t* row0 = texture->pixels + static_cast<std::size_t>(r.i0) * tw * (alpha8 ? 1 : 4);
          const std::uint8_t* row1 = texture->pixels + static_cast<std::size_t>(r.i1) * tw * (alpha8 ? 1 : 4);
          Pixel* out = &target.at(lo, y);
          const Tap* col = &columns[static_cast<std::size_t>(lo - x0)];
          for (int x = lo; x <= hi; ++x, ++out, ++col) {
            Colour t;
            if (alpha8) {
              t = {255.0f, 255.0f, 255.0f,
                   mix_taps(row0[col->i0], row0[col->i1], row1[col->i0], row1[col->i1], col->w, r.w)};
            } else {
              const std::uint8_t* a = row0 + static_cast<std::size_t>(col->i0) * 4;
              const std::uint8_t* b = row0 + static_cast<std::size_t>(col->i1) * 4;
              const std::uint8_t* c = row1 + static_cast<std::size_t>(col->i0) * 4;
              const std::uint8_t* d = row1 + static_cast<std::size_t>(col->i1) * 4;
              t.a = mix_taps(a[3], b[3], c[3], d[3], col->w, r.w);
              if (t.a <= 0.0f) continue;
              t.r = mix_taps(a[0], b[0], c[0], d[0], col->w, r.w);
              t.g = mix_taps(a[1], b[1], c[1], d[1], col->w, r.w);
              t.b = mix_taps(a[2], b[2], c[2], d[2], col->w, r.w);
            }
            if (t.a <= 0.0f) continue;
            blend(*out, modulate(t, c0));
          }
        }
        for (int k = 0; k < 3; ++k) row[k] += step_y[k];
      }
      return;
    }
  }

  for (int y = y0; y <= y1; ++y) {
    int lo = 0;
    int hi = 0;
    if (row_span(row, step_x, x0, x1, lo, hi)) {
      // Weights of vertices 1 and 2 (edge values without the fill bias).
      const std::int64_t skip = lo - x0;
      std::int64_t w1 = row[1] + step_x[1] * skip - edge_bias[1];
      std::int64_t w2 = row[2] + step_x[2] * skip - edge_bias[2];
      Pixel* out = &target.at(lo, y);
      for (int x = lo; x <= hi; ++x, ++out, w1 += step_x[1], w2 += step_x[2]) {
        const float l1 = static_cast<float>(w1) * inv_area;
        const float l2 = static_cast<float>(w2) * inv_area;
        Colour c = c0;
        if (!flat_colour) {
          c = {c0.r + d1.r * l1 + d2.r * l2, c0.g + d1.g * l1 + d2.g * l2, c0.b + d1.b * l1 + d2.b * l2,
               c0.a + d1.a * l1 + d2.a * l2};
        }
        Colour t = flat_texel;
        if (!flat_uv) {
          const float u = u0 + du1 * l1 + du2 * l2;
          const float vv = v0 + dv1 * l1 + dv2 * l2;
          t = alpha8 ? sample_alpha8(*texture, u, vv) : sample_rgba32(*texture, u, vv);
          if (t.a <= 0.0f) continue;
        }
        blend(*out, modulate(t, c));
      }
    }
    for (int k = 0; k < 3; ++k) row[k] += step_y[k];
  }
}

void render(const ImDrawData& data, const Surface& target) {
  const ImVec2 off = data.DisplayPos;
  const ImVec2 scale = data.FramebufferScale;
  const int fb_height = static_cast<int>(data.DisplaySize.y * scale.y);
  // Moving by nothing and scaling by one leaves every position as it is, so
  // the usual frame draws straight from the lists; any other frame moves a
  // copy kept for the next one.
  const bool identity = off.x == 0.0f && off.y == 0.0f && scale.x == 1.0f && scale.y == 1.0f;
  thread_local std::vector<ImDrawVert> moved;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    const ImDrawVert* vertices = list->VtxBuffer.Data;
    if (!identity) {
      moved.assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
      for (ImDrawVert& vert : moved) {
        vert.pos = ImVec2((vert.pos.x - off.x) * scale.x, (vert.pos.y - off.y) * scale.y);
      }
      vertices = moved.data();
    }
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
        continue;
      }
      const ImVec2 cmin((cmd.ClipRect.x - off.x) * scale.x, (cmd.ClipRect.y - off.y) * scale.y);
      const ImVec2 cmax((cmd.ClipRect.z - off.x) * scale.x, (cmd.ClipRect.w - off.y) * scale.y);
      if (cmax.x <= cmin.x || cmax.y <= cmin.y) continue;
      // The same integer rectangle a bottom-up scissor box would cover.
      const int sx = static_cast<int>(cmin.x);
      const int sw = static_cast<int>(cmax.x - cmin.x);
      const int sy_up = static_cast<int>(static_cast<float>(fb_height) - cmax.y);
      const int sh = static_cast<int>(cmax.y - cmin.y);
      const Clip clip{sx, fb_height - (sy_up + sh), sx + sw, fb_height - sy_up};
      const auto* texture = static_cast<const Texture*>(cmd.TextureId);
      const unsigned int end = cmd.IdxOffset + cmd.ElemCount;
      for (unsigned int i = cmd.IdxOffset; i + 3 <= end; i += 3) {
        const ImDrawVert& a = vertices[cmd.VtxOffset + indices[i]];
        const ImDrawVert& b = vertices[cmd.VtxOffset + indices[i + 1]];
        const ImDrawVert& c = vertices[cmd.VtxOffset + indices[i + 2]];
        draw_triangle(target, a, b, c, texture, clip);
      }
    }
  }
}

}  // namespace tarvo::raster
