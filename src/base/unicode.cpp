/*
 * Decodes UTF-8 to code points, tests or maps them by numeric ranges and encodes them again.
 * decode_one is the strict decoder under validation, trimming, case mapping and decode_utf8; it
 * reports malformed bytes as length 0 and each caller picks its answer: replace, keep, stop or
 * fail. Case mapping runs through map_code_points to upper_one or lower_one and back out through
 * append_utf8, while split and equals_ascii_ci compare bytes without decoding. The functions share
 * no state, but trim and split return views into the caller's text, which must outlive them.
 */
#include "base/unicode.hpp"

namespace tarvo::text {
namespace {

// Decodes one code point at `i`; returns its length, 0 when the bytes there are
// not well-formed UTF-8.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& cp) {
  // The caller guarantees i < s.size(). On failure `cp` may hold a half-built value, so use it
  // only when the result is not 0.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t min = 0;
  // C0 and C1 could only start overlong forms, F5 and above would pass U+10FFFF, and 80..BF are
  // continuation bytes: none of them may lead.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text fails here, which also keeps s[i + k] in range
  // below.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // The lead byte alone does not exclude overlong forms (E0 80 80 gives 0, below 0x800),
  // surrogates (ED A0 80 gives U+D800) or values past the end (F4 90 80 80 gives 0x110000).
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool in(char32_t cp, char32_t lo, char32_t hi) { return cp >= lo && cp <= hi; }

// Upper case of one code point that maps to one code point.
char32_t upper_one(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  if (cp == 0xB5) return 0x39C;                                      // micro sign → Greek capital mu
  if ((in(cp, 0xE0, 0xFE)) && cp != 0xF7) return cp - 32;            // Latin-1 letters
  if (cp == 0xFF) return 0x178;                                      // ÿ → Ÿ
  if (cp == 0x131) return 'I';                                       // dotless i
  if (cp == 0x17F) return 'S';                                       // long s
  // Pairs sit side by side here, so the low bit tells the case: 0x101 becomes 0x100. The ranges
  // skip 0x130 and 0x131, which are not a pair and would break the parity rule.
  if (in(cp, 0x100, 0x12F) || in(cp, 0x132, 0x137) || in(cp, 0x14A, 0x177)) {
    return (cp & 1u) ? cp - 1 : cp;                                  // even upper, odd lower
  }
  // The parity is reversed in these ranges: 0x13A becomes 0x139.
  if (in(cp, 0x139, 0x148) || in(cp, 0x179, 0x17E)) {
    return (cp & 1u) ? cp : cp - 1;                                  // odd upper, even lower
  }
  if (cp == 0x180) return 0x243;
  if (in(cp, 0x1CD, 0x1DC)) return (cp & 1u) ? cp : cp - 1;          // Ǎ..ǜ pairs
  if (in(cp, 0x1DE, 0x1EF) || in(cp, 0x1F8, 0x21F) || in(cp, 0x222, 0x233) || in(cp, 0x246, 0x24F)) {
    return (cp & 1u) ? cp - 1 : cp;
  }
  // These letters come in threes, upper, title and lower (0x1C4, 0x1C5, 0x1C6), so the distance to
  // the capital is 2 or 1.
  if (cp == 0x1C6 || cp == 0x1C9 || cp == 0x1CC || cp == 0x1F3) return cp - 2;  // dž lj nj dz
  if (cp == 0x1C5 || cp == 0x1C8 || cp == 0x1CB || cp == 0x1F2) return cp - 1;  // title case forms
  if (cp == 0x1DD) return 0x18E;
  // Greek
  if (in(cp, 0x3B1, 0x3C1) || in(cp, 0x3C3, 0x3CB)) return cp - 32;
  // Subtracting 32 would give 0x3A2, which is unassigned; both sigmas share the capital 0x3A3.
  if (cp == 0x3C2) return 0x3A3;                                     // final sigma
  if (cp == 0x3AC) return 0x386;
  // Accented Greek vowels lie at other distances than the plain letters: 0x3AD - 37 is 0x388, and
  // below 0x3CD - 63 is 0x38E.
  if (in(cp, 0x3AD, 0x3AF)) return cp - 37;
  if (cp == 0x3CC) return 0x38C;
  if (cp == 0x3CD || cp == 0x3CE) return cp - 63;
  // Cyrillic
  if (in(cp, 0x430, 0x44F)) return cp - 32;
  if (in(cp, 0x450, 0x45F)) return cp - 80;
  if (in(cp, 0x460, 0x481) || in(cp, 0x48A, 0x4BF) || in(cp, 0x4D0, 0x52F)) return (cp & 1u) ? cp - 1 : cp;
  if (in(cp, 0x4C1, 0x4CE)) return (cp & 1u) ? cp : cp - 1;
  if (cp == 0x4CF) return 0x4C0;
  // Fullwidth Latin
  if (in(cp, 0xFF41, 0xFF5A)) return cp - 32;
  // Anything without a rule stays as it is: capitals, digits, signs and scripts not listed.
  return cp;
}

// Lower case of one code point (the inverse pairs of upper_one).
char32_t lower_one(char32_t cp) {
  // Going up and then down need not restore the input: 0xB5 rises to 0x39C, which falls to 0x3BC,
  // and 0x3C2 comes back as 0x3C3.
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  if (in(cp, 0xC0, 0xDE) && cp != 0xD7) return cp + 32;              // Latin-1 letters
  if (cp == 0x178) return 0xFF;
  if (cp == 0x130) return 'i';                                       // I with dot above
  if (in(cp, 0x100, 0x12F) || in(cp, 0x132, 0x137) || in(cp, 0x14A, 0x177)) {
    return (cp & 1u) ? cp : cp + 1;
  }
  if (in(cp, 0x139, 0x148) || in(cp, 0x179, 0x17E)) return (cp & 1u) ? cp + 1 : cp;
  if (cp == 0x243) return 0x180;
  if (in(cp, 0x1CD, 0x1DC)) return (cp & 1u) ? cp + 1 : cp;
  if (in(cp, 0x1DE, 0x1EF) || in(cp, 0x1F8, 0x21F) || in(cp, 0x222, 0x233) || in(cp, 0x246, 0x24F)) {
    return (cp & 1u) ? cp : cp + 1;
  }
  if (cp == 0x1C4 || cp == 0x1C7 || cp == 0x1CA || cp == 0x1F1) return cp + 2;  // DŽ LJ NJ DZ
  if (cp == 0x1C5 || cp == 0x1C8 || cp == 0x1CB || cp == 0x1F2) return cp + 1;  // title case forms
  if (cp == 0x18E) return 0x1DD;
  // Greek
  if (in(cp, 0x391, 0x3A1) || in(cp, 0x3A3, 0x3AB)) return cp + 32;
  if (cp == 0x386) return 0x3AC;
  if (in(cp, 0x388, 0x38A)) return cp + 37;
  if (cp == 0x38C) return 0x3CC;
  if (cp == 0x38E || cp == 0x38F) return cp + 63;
  // Cyrillic
  if (in(cp, 0x410, 0x42F)) return cp + 32;
  if (in(cp, 0x400, 0x40F)) return cp + 80;
  if (in(cp, 0x460, 0x481) || in(cp, 0x48A, 0x4BF) || in(cp, 0x4D0, 0x52F)) return (cp & 1u) ? cp : cp + 1;
  if (in(cp, 0x4C1, 0x4CE)) return (cp & 1u) ? cp + 1 : cp;
  if (cp == 0x4C0) return 0x4CF;
  // Fullwidth Latin
  if (in(cp, 0xFF21, 0xFF3A)) return cp + 32;
  return cp;
}

}  // namespace

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  // Each step consumes at least one byte and yields one code point, so the byte count is an upper
  // bound.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = decode_one(text, i, cp);
    if (n == 0) {
      out.push_back(0xFFFD);
      // Advancing one byte retries at the next one, so a truncated E2 82 yields two U+FFFD.
      ++i;
    } else {
      out.push_back(cp);
      i += n;
    }
  }
  return out;
}

// `cp` must be a Unicode scalar value, since no range is checked here. The branches pick the
// shortest form, the only one decode_one accepts: 0x1F600 becomes F0 9F 98 80.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf16_to_utf8(std::wstring_view text, bool* valid) {
  const auto is_high = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  const auto is_low = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string out;
  out.reserve(text.size());
  bool paired = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<char32_t>(text[i]);
    // The bounds test must come before the read of the next unit, as a high surrogate can be last.
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (is_high(u) && i + 1 < text.size() && is_low(static_cast<char32_t>(text[i + 1]))) {
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (is_high(u) || is_low(u)) {
      // Only this unit is consumed; the one after a lone high surrogate is judged on its own next
      // round.
      append_utf8(out, 0xFFFD);
      paired = false;
    } else {
      append_utf8(out, u);
    }
  }
  if (valid != nullptr) *valid = paired;
  return out;
}

bool is_valid_utf8(std::string_view text, std::size_t* bad_offset) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = decode_one(text, i, cp);
    if (n == 0) {
      // The offset is where the malformed sequence starts, not the byte that broke it: 41 E2 41
      // reports 1. On success `bad_offset` is left untouched.
      if (bad_offset != nullptr) *bad_offset = i;
      return false;
    }
    i += n;
  }
  return true;
}

bool is_white_space(char32_t cp) {
  // The range from 0x2000 stops at 0x200A because the zero width space, U+200B, does not have the
  // property.
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

bool is_alphanumeric(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
  if (cp == 0xAA || cp == 0xB5 || cp == 0xBA || cp == 0xB2 || cp == 0xB3 || cp == 0xB9 || in(cp, 0xBC, 0xBE)) {
    return true;  // ª µ º, superscript and fraction digits
  }
  if (in(cp, 0xC0, 0x24F)) return cp != 0xD7 && cp != 0xF7;  // Latin-1 letters, Latin Extended-A/B
  if (in(cp, 0x250, 0x2C1)) return true;                       // IPA, modifier letters
  // The Greek block is taken whole, less its punctuation, accent signs and unassigned positions.
  if (in(cp, 0x370, 0x3FF)) {
    return cp != 0x375 && cp != 0x37E && cp != 0x384 && cp != 0x385 && cp != 0x387 && cp != 0x3F6 &&
           !in(cp, 0x378, 0x379) && !in(cp, 0x380, 0x383) && cp != 0x38B && cp != 0x38D && cp != 0x3A2;
  }
  // The gap 0x482..0x489 holds a thousands sign and combining marks, not letters.
  if (in(cp, 0x400, 0x481) || in(cp, 0x48A, 0x52F)) return true;  // Cyrillic letters
  if (in(cp, 0x531, 0x556) || in(cp, 0x561, 0x587)) return true;  // Armenian
  if (in(cp, 0x5D0, 0x5EA) || in(cp, 0x620, 0x64A) || in(cp, 0x660, 0x669)) return true;  // Hebrew, Arabic
  if (in(cp, 0x1E00, 0x1FFF)) return true;                         // Latin and Greek extended
  if (in(cp, 0x2160, 0x2188) || in(cp, 0x2460, 0x249B)) return true;  // numerals, enclosed numbers
  if (in(cp, 0x3041, 0x30FF) || in(cp, 0x3400, 0x4DBF) || in(cp, 0x4E00, 0x9FFF) || in(cp, 0xAC00, 0xD7A3)) {
    // Both exceptions are kana punctuation: the double hyphen and the middle dot.
    return cp != 0x30A0 && cp != 0x30FB;                           // kana, CJK, Hangul
  }
  if (in(cp, 0xFF10, 0xFF19) || in(cp, 0xFF21, 0xFF3A) || in(cp, 0xFF41, 0xFF5A)) return true;  // fullwidth
  return false;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    const std::size_t n = decode_one(text, begin, cp);
    // Malformed bytes count as content, so trimming stops at them.
    if (n == 0 || !is_white_space(cp)) break;
    begin += n;
  }
  std::size_t end = text.size();
  // Stopping at `begin` makes a text of nothing but white space an empty view.
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    char32_t cp = 0;
    const std::size_t n = decode_one(text, start, cp);
    // The decoded length must cover all the bytes stepped over. In 61 20 80 the step back from 80
    // lands on the space, which decodes to 1 byte of 2; without this test the stray 80 would be
    // cut off with it.
    if (n != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

namespace {

// Walks the code points of `text` and appends what `map` makes of each; a
// stray byte that is not UTF-8 is kept as it stands.
template <class Map>
std::string map_code_points(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = decode_one(text, i, cp);
    if (n == 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    i += n;
    // `map` gets the output itself rather than returning a code point, so that one input can
    // append several.
    map(out, cp);
  }
  return out;
}

}  // namespace

std::string to_upper(std::string_view text) {
  return map_code_points(text, [](std::string& out, char32_t cp) {
    // Results of two code points are handled here because upper_one returns just one. The byte
    // length can change as well (ŉ grows from 2 to 3, ı shrinks from 2 to 1), so offsets into the
    // input do not fit the result.
    if (cp == 0xDF) {
      out += "SS";
    } else if (cp == 0x149) {  // ŉ → ʼN
      append_utf8(out, 0x2BC);
      out.push_back('N');
    } else {
      append_utf8(out, upper_one(cp));
    }
  });
}

std::string to_lower(std::string_view text) {
  // No neighbouring letters are looked at, so a capital sigma becomes 0x3C3 even at the end of a
  // word.
  return map_code_points(text, [](std::string& out, char32_t cp) { append_utf8(out, lower_one(cp)); });
}

bool equals_ascii_ci(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  // Independent of the locale, unlike std::tolower; É and é stay different because their bytes are
  // compared exactly.
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      // The last piece may be empty: for "a," `start` equals the size, which substr accepts,
      // giving "a" and "". An empty text gives one empty piece.
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    // An ASCII separator cannot match inside a multi-byte UTF-8 character, so these cuts keep
    // characters whole.
    start = at + 1;
  }
}

}  // namespace tarvo::text
