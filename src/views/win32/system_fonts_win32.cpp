// System fonts for characters the embedded font lacks: GDI finds the first
// font of a fixed list (Segoe UI, then the CJK and other script fonts every
// Windows has) that holds each character and hands over its file's bytes.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "base/win32/handle.hpp"
#include "os/win32/text.hpp"
#include "views/fonts.hpp"

namespace tarvo {

namespace {

constexpr const wchar_t* kFaces[] = {
    L"Segoe UI",         L"Segoe UI Symbol", L"Microsoft YaHei", L"Yu Gothic",      L"Malgun Gothic",
    L"Microsoft JhengHei", L"SimSun",        L"MS Gothic",       L"Nirmala UI",     L"Leelawadee UI",
    L"Ebrima",           L"Gadugi",          L"Myanmar Text",    L"Javanese Text",  L"Mongolian Baiti",
    L"Microsoft Himalaya", L"Segoe UI Historic", L"Arial Unicode MS",
};

constexpr DWORD kCollectionTag = 0x66637474;  // 'ttcf' as GetFontData reads tags

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The selected font's file, and its index when the file is a collection (the
// face whose table directory matches the selected one's).
bool font_file(HDC dc, std::vector<std::uint8_t>& data, int& index) {
  const DWORD whole = GetFontData(dc, kCollectionTag, 0, nullptr, 0);
  if (whole == GDI_ERROR || whole < 12) {
    const DWORD size = GetFontData(dc, 0, 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0) return false;
    data.resize(size);
    index = 0;
    return GetFontData(dc, 0, 0, data.data(), size) == size;
  }
  data.resize(whole);
  if (GetFontData(dc, kCollectionTag, 0, data.data(), whole) != whole) return false;
  std::uint8_t head[12];
  if (GetFontData(dc, 0, 0, head, sizeof head) != sizeof head) return false;
  const std::size_t dir_size = 12 + 16 * static_cast<std::size_t>((head[4] << 8) | head[5]);
  std::vector<std::uint8_t> dir(dir_size);
  if (GetFontData(dc, 0, 0, dir.data(), static_cast<DWORD>(dir_size)) != dir_size) return false;
  const std::uint32_t count = be32(data.data() + 8);
  for (std::uint32_t i = 0; i < count && 12 + 4 * (i + 1) <= data.size(); ++i) {
    const std::uint32_t offset = be32(data.data() + 12 + 4 * i);
    if (offset + dir_size <= data.size() && std::memcmp(data.data() + offset, dir.data(), dir_size) == 0) {
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

std::vector<FontFace> find_faces(const std::vector<char32_t>& wanted) {
  std::vector<FontFace> faces;
  std::vector<char32_t> left = wanted;
  win32::UniqueDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return faces;
  for (const wchar_t* name : kFaces) {
    if (left.empty()) break;
    win32::UniqueGdi<HFONT> font(CreateFontW(-32, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                             OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                             DEFAULT_PITCH, name));
    if (!font) continue;
    const win32::SelectedObject font_selected(dc.get(), font.get());
    wchar_t selected[LF_FACESIZE] = {};
    GetTextFaceW(dc.get(), LF_FACESIZE, selected);
    if (_wcsicmp(selected, name) == 0) {  // not a substitute for a missing font
      std::wstring text;
      for (char32_t c : left) text.push_back(static_cast<wchar_t>(c));
      std::vector<WORD> glyphs(text.size());
      FontFace face;
      std::vector<char32_t> still;
      if (GetGlyphIndicesW(dc.get(), text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                           GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
        for (std::size_t i = 0; i < left.size(); ++i) (glyphs[i] != 0xFFFF ? face.chars : still).push_back(left[i]);
      }
      if (!face.chars.empty() && font_file(dc.get(), face.data, face.index)) {
        face.name = win32::to_utf8(name);
        faces.push_back(std::move(face));
        left = std::move(still);
      }
    }
  }
  return faces;
}

}  // namespace

GlyphSource system_glyph_source() { return &find_faces; }

}  // namespace tarvo
