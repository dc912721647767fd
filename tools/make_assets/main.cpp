// Draws the class pictures: one 32 x 32 RGBA emblem per class of
// assets/classes.tsv plus DEFAULT (also the window icon), written as PNG files.
//
//   make_assets <classes.tsv> <output folder>
//
// Every picture is a rounded tile in the class colour with a light glyph built
// from simple shapes. Each pixel is the average of 8 x 8 samples, which gives
// smooth edges without any rasteriser library.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Pictures are built from point tests: small functions return closures that say whether a point is
// inside, and combinators wrap those closures into one tree per glyph. An emblem function pairs
// such trees with a background colour, designs() finds that function by class name, and main
// passes its result to write_png, which has render sample the trees and then encodes the pixels.
// Closures hold copies of their inputs, so they outlive the locals they were made from. Glyph
// coordinates are written for a 32-pixel tile; changing kSize alone resizes the tile but not the
// glyphs.
constexpr int kSize = 32;
constexpr int kSamples = 8;  // per axis
constexpr double kPi = std::numbers::pi;

// ------------------------------------------------------------------- shapes
// A shape answers whether a point (in pixels, y downwards) lies inside it.
using Shape = std::function<bool(double, double)>;

struct Pt {
  double x;
  double y;
};

Shape circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape ellipse(double cx, double cy, double rx, double ry) {
  return [=](double x, double y) {
    const double u = (x - cx) / rx;
    const double v = (y - cy) / ry;
    return u * u + v * v <= 1.0;
  };
}

Shape rect(double x0, double y0, double x1, double y1) {
  return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

Shape rounded_rect(double x0, double y0, double x1, double y1, double r) {
  return [=](double x, double y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    // dx and dy measure how far the point lies beyond the rectangle inset by r, and are zero
    // within it, so the circle test only bites in the corners. With a 0 to 32 square and r = 6,
    // point (1, 1) gives 5 and 5, and 50 > 36 puts it outside; (1, 16) gives 5 and 0, and 25 keeps
    // it inside.
    const double dx = std::max({x0 + r - x, 0.0, x - (x1 - r)});
    const double dy = std::max({y0 + r - y, 0.0, y - (y1 - r)});
    return dx * dx + dy * dy <= r * r;
  };
}

double segment_distance(double x, double y, Pt a, Pt b) {
  const double vx = b.x - a.x;
  const double vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  // t is the position of the nearest point along the segment, 0 at a and 1 at b. When both ends
  // coincide the division is avoided and the result is the distance to that single point.
  double t = len2 > 0 ? ((x - a.x) * vx + (y - a.y) * vy) / len2 : 0.0;
  // Without the clamp the distance would be to the endless line; with it, points past an end
  // measure to the end itself, which is what rounds the strokes.
  t = std::clamp(t, 0.0, 1.0);
  const double dx = x - (a.x + t * vx);
  const double dy = y - (a.y + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

// A stroke with round ends, `w` wide.
Shape line(Pt a, Pt b, double w) {
  return [=](double x, double y) { return segment_distance(x, y, a, b) <= w / 2; };
}

Shape polygon(std::vector<Pt> pts) {
  return [pts = std::move(pts)](double x, double y) {
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is tested without
    // repeating the first point. With no points the index wraps, but the loop body never runs and
    // nothing is inside.
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const Pt& p = pts[i];
      const Pt& q = pts[j];
      // Even-odd rule: each edge crossed to the right of the point flips the answer. The first
      // comparison counts a shared corner for one edge only and rejects horizontal edges, so the
      // division that follows never has a zero divisor.
      if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) inside = !inside;
    }
    return inside;
  };
}

// A stroke along a polyline.
Shape polyline(std::vector<Pt> pts, double w) {
  return [pts = std::move(pts), w](double x, double y) {
    for (std::size_t i = 1; i < pts.size(); ++i) {
      if (segment_distance(x, y, pts[i - 1], pts[i]) <= w / 2) return true;
    }
    return false;
  };
}

Shape unite(std::vector<Shape> parts) {
  return [parts = std::move(parts)](double x, double y) {
    return std::any_of(parts.begin(), parts.end(), [&](const Shape& s) { return s(x, y); });
  };
}

Shape cut(Shape from, Shape hole) {
  return [=](double x, double y) { return from(x, y) && !hole(x, y); };
}

Shape intersect(Shape a, Shape b) {
  return [=](double x, double y) { return a(x, y) && b(x, y); };
}

// Rotates a shape by `deg` degrees (clockwise on screen) around (cx, cy).
Shape rotate(Shape s, double cx, double cy, double deg) {
  // The angle is negated because the sample point is turned back into the unrotated shape, not the
  // shape itself. For 90 degrees around (16, 16), sample (20, 16) asks the shape about (16, 12):
  // what was on top now shows on the right.
  const double a = -deg * kPi / 180.0;
  const double c = std::cos(a);
  const double sn = std::sin(a);
  return [=](double x, double y) {
    const double dx = x - cx;
    const double dy = y - cy;
    return s(cx + dx * c - dy * sn, cy + dx * sn + dy * c);
  };
}

Shape translate(Shape s, double tx, double ty) {
  // As in rotate, the inverse is applied to the point: moving the shape right means asking further
  // left.
  return [=](double x, double y) { return s(x - tx, y - ty); };
}

Shape scale(Shape s, double cx, double cy, double f) {
  // Dividing the offset by f enlarges the shape for f above 1 and shrinks it below; f must not be
  // zero. With f = 0.72, a sample 7.2 from the centre asks about a point 10 away.
  return [=](double x, double y) { return s(cx + (x - cx) / f, cy + (y - cy) / f); };
}

// Outline path with straight and curved pieces, flattened to a polygon.
class Path {
 public:
  explicit Path(Pt start) { pts_.push_back(start); }
  Path& to(Pt p) {
    pts_.push_back(p);
    return *this;
  }
  Path& quad(Pt c, Pt p) {
    const Pt a = pts_.back();
    for (int i = 1; i <= 16; ++i) {
      const double t = i / 16.0;
      const double u = 1 - t;
      pts_.push_back({u * u * a.x + 2 * u * t * c.x + t * t * p.x, u * u * a.y + 2 * u * t * c.y + t * t * p.y});
    }
    return *this;
  }
  Path& cubic(Pt c1, Pt c2, Pt p) {
    // A copy, not a reference, since the push_back calls below may move the vector's storage.
    // There is always a last point because the constructor adds the start.
    const Pt a = pts_.back();
    // Starts at 1 because the start point is already stored; at i = 24, u is 0 and the curve lands
    // exactly on p, ready for the next piece.
    for (int i = 1; i <= 24; ++i) {
      const double t = i / 24.0;
      const double u = 1 - t;
      const double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
      pts_.push_back({k0 * a.x + k1 * c1.x + k2 * c2.x + k3 * p.x, k0 * a.y + k1 * c1.y + k2 * c2.y + k3 * p.y});
    }
    return *this;
  }
  // The shape gets its own copy of the points, so a temporary Path can be filled at the end of a
  // call chain. The polygon closes the outline even if the path does not return to its start.
  [[nodiscard]] Shape fill() const { return polygon(pts_); }
  [[nodiscard]] Shape stroke(double w) const { return polyline(pts_, w); }

 private:
  std::vector<Pt> pts_;
};

// Regular star or polygon: `points` tips on radius `outer`, notches on `inner`.
Shape star(double cx, double cy, int points, double outer, double inner, double turn_deg = 0) {
  std::vector<Pt> pts;
  for (int i = 0; i < points * 2; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    // The 90 degrees subtracted put the first tip straight up, as y runs downwards. Five points
    // give ten corners 36 degrees apart, tips and notches alternating.
    const double a = (turn_deg - 90.0) * kPi / 180.0 + i * kPi / points;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return polygon(std::move(pts));
}

// Lens between two tips (a, b) with the given half thickness in the middle.
Shape lens(Pt a, Pt b, double half) {
  const double cx = (a.x + b.x) / 2;
  const double cy = (a.y + b.y) / 2;
  const double half_len = std::hypot(b.x - a.x, b.y - a.y) / 2;
  // Radius of the circle that passes through both tips and bulges by `half` at the middle; `half`
  // must be above zero. For tips 24 apart and half = 7.5 it is (144 + 56.25) / 15 = 13.35, so the
  // two centres lie 5.85 above and below the middle.
  const double r = (half_len * half_len + half * half) / (2 * half);
  const double off = r - half;
  const double deg = std::atan2(b.y - a.y, b.x - a.x) * 180.0 / kPi;
  // The overlap of the two circles is a lens lying along the x axis; the rotation below then
  // aligns it with the line from a to b.
  Shape upright = intersect(circle(cx, cy - off, r), circle(cx, cy + off, r));
  return rotate(upright, cx, cy, deg);
}

// ----------------------------------------------------------------- drawing
struct Rgb {
  double r;
  double g;
  double b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  // t is not clamped, so callers keep it between 0 and 1: 0 gives a, 1 gives b.
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb shade(Rgb c, double f) {
  return {std::clamp(c.r * f, 0.0, 255.0), std::clamp(c.g * f, 0.0, 255.0), std::clamp(c.b * f, 0.0, 255.0)};
}

constexpr Rgb kGlyph{250, 248, 242};

// A layer given only a shape takes the light glyph colour, which is why most emblems name no
// colour but their background.
struct Layer {
  Shape shape;
  Rgb colour = kGlyph;
};

struct Emblem {
  Rgb background;
  std::vector<Layer> layers;  // drawn in order over the tile
};

// Renders one emblem into 32 x 32 RGBA (straight alpha).
std::vector<unsigned char> render(const Emblem& e) {
  const Shape tile = rounded_rect(0.0, 0.0, kSize, kSize, 6.0);
  // Inset by one pixel with a radius one smaller, so both corner arcs share the centre (6, 6) and
  // the rim keeps an even width round the corners.
  const Shape inner = rounded_rect(1.0, 1.0, kSize - 1.0, kSize - 1.0, 5.0);
  const Rgb top = mix(e.background, Rgb{255, 255, 255}, 0.14);
  const Rgb bottom = shade(e.background, 0.78);
  const Rgb rim = shade(e.background, 0.55);
  const Rgb rim_light = mix(e.background, Rgb{255, 255, 255}, 0.35);

  // The vector starts zeroed, so pixels that no tile sample touches stay fully transparent without
  // being written.
  std::vector<unsigned char> out(kSize * kSize * 4);
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of an 8 x 8 grid within the pixel: the first pixel is
          // probed from 0.0625 to 0.9375.
          const double x = px + (sx + 0.5) / kSamples;
          const double y = py + (sy + 0.5) / kSamples;
          // Samples outside the tile add neither colour nor coverage, which also clips any glyph
          // part reaching past the edge.
          if (!tile(x, y)) continue;
          Rgb c;
          if (inner(x, y)) {
            c = mix(top, bottom, y / kSize);
          } else {
            // The rim runs from light to dark over the top 60 percent, reaching its darkest at y =
            // 19.2 and staying there; min keeps t within range.
            c = mix(rim_light, rim, std::min(1.0, y / (kSize * 0.6)));
          }
          // Soft drop shadow under the glyph, then the glyph layers.
          for (const Layer& l : e.layers) {
            // Asking about a point up and to the left casts the shadow down and to the right. The
            // break darkens a sample once, however many layers cover it.
            if (l.shape(x - 0.7, y - 1.0)) {
              c = mix(c, Rgb{0, 0, 0}, 0.38);
              break;
            }
          }
          for (const Layer& l : e.layers) {
            // No break here: the last layer that contains the sample decides its colour.
            if (l.shape(x, y)) c = l.colour;
          }
          r += c.r;
          g += c.g;
          b += c.b;
          a += 1;
        }
      }
      unsigned char* p = &out[(py * kSize + px) * 4];
      if (a > 0) {
        // Colour is averaged over the covered samples only, so edge pixels are not darkened and
        // coverage goes to alpha alone. A pixel with 16 of 64 samples inside keeps its full colour
        // and gets alpha 64. The check on a avoids dividing by zero.
        p[0] = static_cast<unsigned char>(std::lround(r / a));
        p[1] = static_cast<unsigned char>(std::lround(g / a));
        p[2] = static_cast<unsigned char>(std::lround(b / a));
        p[3] = static_cast<unsigned char>(std::lround(255.0 * a / (kSamples * kSamples)));
      }
    }
  }
  return out;
}

// ------------------------------------------------------------------ glyphs
Shape shield() {
  return Path({8, 6.5})
      .to({24, 6.5})
      .to({24, 15})
      .cubic({24, 21}, {20, 25}, {16, 27.5})
      .cubic({12, 25}, {8, 21}, {8, 15})
      .fill();
}

Emblem warden() {
  const Shape body = shield();
  const Shape face = scale(shield(), 16, 16.5, 0.72);
  const Shape band = unite({rect(15, 6, 17, 28), rect(7, 13, 25, 15)});
  // The inner cut removes the cross from the smaller shield, and the rest is the hole. What stays
  // light is therefore the border plus the cross.
  return {{60, 84, 128}, {{cut(body, cut(face, band))}}};
}

Emblem sellsword() {
  const Shape sword = unite({
      polygon({{16, 3.5}, {18.1, 6.5}, {18.1, 19.5}, {13.9, 19.5}, {13.9, 6.5}}),
      rounded_rect(9.5, 19.5, 22.5, 22, 1.2),
      rect(15, 22, 17, 26.5),
      circle(16, 27.2, 2.0),
  });
  const Shape fuller = rect(15.6, 7.5, 16.4, 18.5);
  // The groove is cut while the sword is upright, so it turns and grows with it; 45 degrees
  // clockwise points the tip to the upper right.
  return {{165, 42, 48}, {{scale(rotate(cut(sword, fuller), 16, 16, 45), 16, 16, 1.12)}}};
}

Emblem stormcaller() {
  return {{82, 62, 178},
          {{polygon({{17, 3.5}, {24, 3.5}, {19, 12.5}, {24, 12.5}, {11.5, 28.5}, {14.8, 17.5}, {9, 17.5}})}}};
}

Emblem emberwitch() {
  const Shape outer = Path({16, 3.5})
                          .cubic({17.5, 8}, {24, 11}, {23.5, 19.5})
                          .cubic({23.2, 24.5}, {20, 27.8}, {16, 27.8})
                          .cubic({12, 27.8}, {8.5, 24.5}, {8.5, 20})
                          .cubic({8.5, 16}, {10.5, 13.5}, {12.5, 11.5})
                          .cubic({12.3, 14}, {13, 16}, {14.2, 17})
                          .cubic({13.5, 11}, {15.5, 7}, {16, 3.5})
                          .fill();
  const Shape core = Path({16.5, 14})
                         .cubic({17.5, 17}, {20, 19}, {19.8, 22.5})
                         .cubic({19.6, 25}, {18, 26}, {16, 26})
                         .cubic({14, 26}, {12.3, 24.8}, {12.4, 22.5})
                         .cubic({12.5, 20}, {15.5, 18}, {16.5, 14})
                         .fill();
  // Cut areas let the tile show through, and the shadow has the same hole because render tests the
  // same shape for it.
  return {{222, 102, 30}, {{cut(outer, core)}}};
}

Emblem thornkeeper() {
  const Shape leaf = lens({7, 25}, {26, 6}, 6.2);
  const Shape veins = unite({
      line({9.5, 22.5}, {23.5, 8.5}, 1.0),
      line({13, 19}, {12.5, 14.5}, 0.8),
      line({13, 19}, {17.5, 19.5}, 0.8),
      line({17, 15}, {16.7, 10.5}, 0.8),
      line({17, 15}, {21.5, 15.3}, 0.8),
  });
  const Shape stem = line({5.5, 26.5}, {9, 23}, 1.6);
  // The stem is joined after the veins are cut, otherwise the main vein could eat into it where
  // they meet.
  return {{42, 132, 62}, {{unite({cut(leaf, veins), stem})}}};
}

Emblem fletcher() {
  // Bow facing up-right with an arrow on the string, drawn upright then turned.
  const Shape limb = intersect(cut(circle(9, 16, 12.5), circle(9, 16, 10.3)), rect(9, 0, 32, 32));
  const Shape string = line({9, 3.8}, {9, 28.2}, 0.8);
  const Shape shaft = line({5, 16}, {25, 16}, 1.2);
  const Shape head = polygon({{28.5, 16}, {24, 13}, {24, 19}});
  const Shape fletching = unite({polygon({{4, 13}, {8, 13}, {9.5, 16}, {5.5, 16}}),
                                 polygon({{4, 19}, {8, 19}, {9.5, 16}, {5.5, 16}})});
  return {{112, 86, 46}, {{rotate(unite({limb, string, shaft, head, fletching}), 16, 16, -45)}}};
}

Emblem bonebinder() {
  const Shape cranium = unite({circle(16, 13.5, 8.5), rounded_rect(11, 16, 21, 24.5, 2.5)});
  const Shape holes = unite({
      ellipse(12.6, 15, 2.5, 2.7),
      ellipse(19.4, 15, 2.5, 2.7),
      polygon({{16, 17.8}, {14.7, 20.6}, {17.3, 20.6}}),
      rect(13.1, 22.2, 13.9, 25),
      rect(15.6, 22.2, 16.4, 25),
      rect(18.1, 22.2, 18.9, 25),
  });
  return {{84, 90, 80}, {{cut(cranium, holes)}}};
}

Emblem moonseer() {
  // The second circle, shifted up and to the right, bites into the first and leaves a crescent
  // open on that side.
  const Shape moon = cut(circle(15, 16.5, 10.5), circle(20.5, 12.5, 9));
  const Shape spark = star(23.5, 21, 4, 3.8, 1.0);
  return {{32, 46, 116}, {{unite({moon, spark})}}};
}

Emblem starweaver() {
  const Shape big = star(16, 17, 5, 11.5, 4.8);
  const Shape dots = unite({star(6.5, 7, 4, 3.4, 0.9), star(25.8, 26.2, 4, 3.0, 0.8)});
  return {{136, 62, 182}, {{unite({big, dots})}}};
}

Emblem runesmith() {
  const Shape handle = line({7, 27}, {19, 15}, 2.8);
  // The pivot is the head's own centre: (12 + 29) / 2 = 20.5 and (8 + 15.5) / 2 = 11.75. The
  // grooves must turn around the same point to stay in place on the head.
  const Shape head = rotate(rounded_rect(12, 8, 29, 15.5, 1.4), 20.5, 11.75, 45);
  const Shape groove = rotate(unite({rect(15.6, 7, 16.6, 17), rect(24.4, 7, 25.4, 17)}), 20.5, 11.75, 45);
  return {{156, 72, 40}, {{translate(cut(unite({handle, head}), groove), -1.2, 0.6)}}};
}

Shape dagger() {
  return unite({
      polygon({{16, 1.5}, {18.3, 6}, {17.8, 18}, {14.2, 18}, {13.7, 6}}),
      rounded_rect(11, 18, 21, 20.4, 1.1),
      rect(15, 20.4, 17, 26.5),
      circle(16, 27.6, 1.9),
  });
}

Emblem nightblade() {
  const Shape a = rotate(dagger(), 16, 15.5, 40);
  const Shape b = rotate(dagger(), 16, 15.5, -40);
  // A thin gap where the blades cross keeps both readable.
  const Shape gap = cut(rotate(scale(dagger(), 16, 15.5, 1.3), 16, 15.5, 40), a);
  return {{38, 38, 60}, {{unite({a, cut(b, gap)})}}};
}

Shape wave(double y0, double amp, double w) {
  return [=](double x, double y) {
    if (x < 5.0 || x > 27.0) return false;
    // One period is 11 pixels, so the span from 5 to 27 holds exactly two and the wave is back at
    // y0 at both ends. tidesinger relies on this to place its round caps.
    const double k = 2 * kPi / 11.0;
    const double f = y0 + amp * std::sin(k * (x - 5.0));
    const double df = amp * k * std::cos(k * (x - 5.0));
    // The vertical distance divided by the slope factor approximates the distance across the
    // stroke; without it the steep parts would look thin. At x = 5 with amp = 2 the slope is about
    // 1.14 and the factor about 1.52, so a 2.4 wide stroke reaches about 1.82 up and down.
    return std::abs(y - f) / std::sqrt(1 + df * df) <= w / 2;
  };
}

Emblem tidesinger() {
  const Shape waves = unite({wave(9.5, 2.0, 2.4), wave(16, 2.0, 2.4), wave(22.5, 2.0, 2.4)});
  // The caps have radius 1.2, half the stroke width, and sit at each wave's y0, rounding the ends
  // that wave() cuts off vertically.
  const Shape ends = unite({circle(5, 9.5, 1.2), circle(27, 9.5, 1.2), circle(5, 16, 1.2), circle(27, 16, 1.2),
                            circle(5, 22.5, 1.2), circle(27, 22.5, 1.2)});
  return {{22, 136, 138}, {{unite({waves, ends})}}};
}

Emblem houndmaster() {
  const Shape pad = Path({16, 15.5})
                        .cubic({19.5, 15.5}, {23.5, 20}, {23, 23.5})
                        .cubic({22.6, 26.5}, {19, 25.5}, {16, 25.5})
                        .cubic({13, 25.5}, {9.4, 26.5}, {9, 23.5})
                        .cubic({8.5, 20}, {12.5, 15.5}, {16, 15.5})
                        .fill();
  // Each toe turns around its own centre, so the angle changes its lean but not its place; the
  // right pair mirrors the left around x = 16.
  const Shape toes = unite({
      rotate(ellipse(8.2, 14.5, 2.4, 3.1), 8.2, 14.5, -25),
      rotate(ellipse(12.8, 9, 2.5, 3.3), 12.8, 9, -8),
      rotate(ellipse(19.2, 9, 2.5, 3.3), 19.2, 9, 8),
      rotate(ellipse(23.8, 14.5, 2.4, 3.1), 23.8, 14.5, 25),
  });
  return {{176, 134, 78}, {{unite({pad, toes})}}};
}

Emblem alchemist() {
  const Shape outer = unite({circle(16, 20, 8), rect(13, 7, 19, 14), rounded_rect(11.5, 4.5, 20.5, 7.5, 1.2)});
  const Shape hollow = unite({circle(16, 20, 6.2), rect(14.8, 7.5, 17.2, 15)});
  // The liquid is the flask's inner circle kept only below a rippled surface between y = 18.7 and
  // 20.3; larger y is lower.
  const Shape liquid = intersect(circle(16, 20, 6.2), [](double x, double y) {
    return y > 19.5 + 0.8 * std::sin((x - 10) * 0.9);
  });
  const Shape bubbles = unite({circle(14.2, 15.7, 1.0), circle(17.3, 12.3, 0.8)});
  // Liquid and bubbles are added after the hollow is cut, since they lie within it and would
  // vanish if cut along with the glass.
  return {{116, 158, 40}, {{unite({cut(outer, hollow), liquid, bubbles})}}};
}

Emblem lightbearer() {
  std::vector<Shape> parts{circle(16, 16, 5.6)};
  for (int i = 0; i < 8; ++i) {
    const double a = i * kPi / 4;
    const double r1 = 8.2;
    // Rays stand 45 degrees apart, so the even, longer ones are the horizontal and vertical rays
    // and the shorter ones the diagonals.
    const double r2 = i % 2 == 0 ? 12.8 : 11.3;
    parts.push_back(line({16 + r1 * std::cos(a), 16 + r1 * std::sin(a)},
                         {16 + r2 * std::cos(a), 16 + r2 * std::sin(a)}, 2.1));
  }
  return {{206, 152, 22}, {{unite(std::move(parts))}}};
}

Emblem chaplain() {
  // The rectangle keeps the lower half of the circle, and the strip above it spans 8.5 to 23.5,
  // exactly the circle's diameter, so the rim joins without a step.
  const Shape bowl = unite({intersect(circle(16, 11.5, 7.5), rect(0, 11.5, 32, 32)), rect(8.5, 10, 23.5, 11.5)});
  const Shape stem = unite({rect(15, 18, 17, 23), circle(16, 20.3, 1.9)});
  const Shape foot = Path({16, 22.5}).cubic({18, 23}, {21.5, 24.5}, {22, 26.5}).to({10, 26.5}).cubic(
                             {10.5, 24.5}, {14, 23}, {16, 22.5}).fill();
  const Shape host = circle(16, 5.8, 2.6);
  return {{136, 32, 66}, {{unite({bowl, stem, foot, host})}}};
}

Emblem rimeshaper() {
  std::vector<Shape> parts;
  for (int i = 0; i < 6; ++i) {
    const double a = i * kPi / 3 - kPi / 2;
    const Pt tip{16 + 11.5 * std::cos(a), 16 + 11.5 * std::sin(a)};
    parts.push_back(line({16, 16}, tip, 1.8));
    const Pt fork{16 + 7.0 * std::cos(a), 16 + 7.0 * std::sin(a)};
    for (double side : {-1.0, 1.0}) {
      // Both twigs leave the arm at 45 degrees to its outward direction, so they point away from
      // the centre on every arm.
      const double b = a + side * kPi / 4;
      parts.push_back(line(fork, {fork.x + 3.6 * std::cos(b), fork.y + 3.6 * std::sin(b)}, 1.5));
    }
  }
  // Equal inner and outer radii turn the star into a plain twelve-sided hub covering the place
  // where the arms meet.
  parts.push_back(star(16, 16, 6, 3.2, 3.2, 30));
  return {{38, 146, 190}, {{unite(std::move(parts))}}};
}

Emblem skyrider() {
  // A spread wing: a curved leading edge and four feathers fanning down-right,
  // each lower feather tucked under the one above it with a thin gap.
  Shape wing =
      Path({5, 22}).cubic({6, 12}, {14, 6}, {27.5, 5}).cubic({24, 9}, {19, 12}, {13, 14}).to({8, 24}).fill();
  const std::array<std::pair<Pt, Pt>, 4> feathers{{
      {{11, 13.5}, {28, 12}},
      {{10, 16}, {25.5, 18.5}},
      {{9, 18.5}, {22, 24.5}},
      {{7.5, 20.5}, {16.5, 28}},
  }};
  for (const auto& [from, to] : feathers) {
    const Shape halo = translate(lens(from, to, 2.3), -0.6, -1.0);
    // The halo is the feather shifted up and left; minus the feather it leaves a thin sliver,
    // which is cut from everything drawn so far before the feather is added. The order matters:
    // adding the feather first would let its own halo or a later step decide what remains of its
    // edge.
    wing = unite({cut(wing, cut(halo, lens(from, to, 2.3))), lens(from, to, 2.3)});
  }
  return {{70, 108, 218}, {{wing}}};
}

Emblem kethari() {
  const Shape eye = lens({4, 17}, {28, 17}, 7.5);
  const Shape iris = circle(16, 17, 5.0);
  const Shape pupil = circle(16, 17, 2.3);
  const Shape lashes = unite({line({16, 5}, {16, 7.5}, 1.6), line({9.5, 7}, {10.8, 9.3}, 1.6),
                              line({22.5, 7}, {21.2, 9.3}, 1.6)});
  // The iris is cut out and the smaller pupil put back, leaving a ring of background between radii
  // 2.3 and 5.
  return {{196, 70, 118}, {{unite({cut(eye, iris), pupil, lashes})}}};
}

Emblem fallback() {
  // A serif "T" in a ring: the program's own mark.
  const Shape ring = cut(circle(16, 16, 12.5), circle(16, 16, 10.8));
  const Shape letter = unite({
      rounded_rect(9, 8.5, 23, 12, 0.8),
      polygon({{9, 8.5}, {10.5, 8.5}, {10.5, 14.5}, {9, 12}}),
      polygon({{23, 8.5}, {21.5, 8.5}, {21.5, 14.5}, {23, 12}}),
      rect(14.2, 11, 17.8, 23),
      polygon({{12, 24}, {20, 24}, {17.8, 21.5}, {14.2, 21.5}}),
  });
  // The only emblem with two layers: the ring keeps the default colour, and the letter, drawn
  // later, brings its own.
  return {{74, 82, 98}, {{ring}, {letter, Rgb{250, 214, 120}}}};
}

// Keys must match the first column of the class table exactly, case included. A new class needs an
// entry here, or main stops at its row.
const std::map<std::string, Emblem (*)()>& designs() {
  static const std::map<std::string, Emblem (*)()> table{
      {"Warden", warden},         {"Sellsword", sellsword},   {"Stormcaller", stormcaller},
      {"Emberwitch", emberwitch}, {"Thornkeeper", thornkeeper}, {"Fletcher", fletcher},
      {"Bonebinder", bonebinder}, {"Moonseer", moonseer},     {"Starweaver", starweaver},
      {"Runesmith", runesmith},   {"Nightblade", nightblade}, {"Tidesinger", tidesinger},
      {"Houndmaster", houndmaster}, {"Alchemist", alchemist}, {"Lightbearer", lightbearer},
      {"Chaplain", chaplain},     {"Rimeshaper", rimeshaper}, {"Skyrider", skyrider},
      {"Kethari", kethari},
  };
  return table;
}

// First names of the class table: lines "Name<TAB>Alternative", '#' comments.
std::vector<std::string> class_names(const std::filesystem::path& tsv) {
  std::ifstream in(tsv);
  if (!in) throw std::runtime_error("cannot read " + tsv.string());
  std::vector<std::string> names;
  std::string row;
  while (std::getline(in, row)) {
    // Drops the carriage return that a file with Windows line ends can leave, so that an otherwise
    // blank row still counts as empty.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.empty() || row.front() == '#') continue;
    const auto tab = row.find('\t');
    // A row without a tab or with nothing before it stops the run instead of yielding a wrong
    // name.
    if (tab == std::string::npos || tab == 0) throw std::runtime_error("malformed class row: " + row);
    names.push_back(row.substr(0, tab));
  }
  return names;
}

std::string upper(std::string s) {
  for (char& c : s) {
    // Only a to z change, whatever the locale; other bytes pass through. The result names the
    // file, while the lookup in main uses the original spelling.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

void write_png(const std::filesystem::path& file, const Emblem& e) {
  const std::vector<unsigned char> pixels = render(e);
  // The last argument is the row stride in bytes, 32 * 4 = 128, as render leaves no padding
  // between rows. A result of zero is stb's failure sign.
  if (stbi_write_png(file.string().c_str(), kSize, kSize, 4, pixels.data(), kSize * 4) == 0) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <classes.tsv> <output folder>\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    for (const std::string& name : class_names(argv[1])) {
      const auto it = designs().find(name);
      // Stops at the first class without a design; pictures written for earlier rows stay in the
      // folder.
      if (it == designs().end()) throw std::runtime_error("no picture design for class " + name);
      write_png(out / (upper(name) + ".png"), it->second());
    }
    // Written apart from the loop because DEFAULT has no entry in designs(), and only reached once
    // every class has succeeded.
    write_png(out / "DEFAULT.png", fallback());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
