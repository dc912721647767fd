// The owned-handle template and its Win32 owners: every handle is released
// exactly once, on every path, and the real owners release the real objects.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "base/win32/handle.hpp"

namespace tarvo::win32 {
namespace {

// Handles are ints; 0 and -1 are failure values; closing 13 fails.
struct FakeTraits {
  using handle_type = int;
  static constexpr int empty() noexcept { return 0; }
  static bool is_valid(int h) noexcept { return h != 0 && h != -1; }
  static bool close(int h) noexcept {
    closed.push_back(h);
    return h != 13;
  }
  static inline std::vector<int> closed;
};
using Fake = UniqueResource<FakeTraits>;

static_assert(!std::is_copy_constructible_v<Fake> && !std::is_copy_assignable_v<Fake>);
static_assert(!std::is_copy_constructible_v<UniqueIcon> && std::is_nothrow_move_constructible_v<UniqueIcon>);

TEST(UniqueResourceTest, ClosesEveryHandleOnceWhateverPathItTakes) {
  FakeTraits::closed.clear();
  {
    Fake a(1);
    Fake b(std::move(a));
    EXPECT_FALSE(a);
    Fake c(2);
    c = std::move(b);  // closes 2, takes 1
    Fake& same = c;
    c = std::move(same);  // keeps 1
    EXPECT_EQ(c.get(), 1);

    Fake d(3);
    EXPECT_EQ(d.release(), 3);  // given up, never closed
    EXPECT_FALSE(d);
    d.reset(4);
    EXPECT_TRUE(d.reset(-1));  // closes 4; -1 is a failure value, never closed
    EXPECT_FALSE(d);

    Fake failing(13);
    EXPECT_FALSE(failing.reset());  // reported, and given up all the same
    EXPECT_FALSE(failing);
  }
  EXPECT_EQ(FakeTraits::closed, (std::vector<int>{2, 4, 13, 1}));
}

TEST(UniqueResourceTest, KernelHandleReportsAFailedClose) {
  UniqueHandle none(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(none);
  EXPECT_TRUE(none.reset());
  UniqueHandle bogus(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7FFF0000)));
  EXPECT_FALSE(bogus.reset());
}

// The object lives while its owner does, through a move, and is gone after.
template <class Owner, class Alive>
void expect_released(const char* what, Owner owner, Alive alive) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(owner);
  const auto h = owner.get();
  {
    Owner moved = std::move(owner);
    EXPECT_TRUE(alive(h));
  }
  EXPECT_FALSE(alive(h));
}

TEST(UniqueResourceTest, OwnersReleaseTheirObjects) {
  expect_released("event", UniqueEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)), [](HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
  });
  expect_released("bitmap", UniqueGdi<HBITMAP>(CreateBitmap(4, 4, 1, 32, nullptr)),
                  [](HBITMAP h) { return GetObjectType(h) == OBJ_BITMAP; });
  expect_released("memory dc", UniqueDc(CreateCompatibleDC(nullptr)),
                  [](HDC h) { return GetObjectType(h) == OBJ_MEMDC; });

  const UniqueGdi<HBITMAP> color(CreateBitmap(16, 16, 1, 32, nullptr));
  const UniqueGdi<HBITMAP> mask(CreateBitmap(16, 16, 1, 1, nullptr));
  ICONINFO made{TRUE, 0, 0, mask.get(), color.get()};
  expect_released("icon", UniqueIcon(CreateIconIndirect(&made)), [](HICON h) {
    ICONINFO info{};
    if (!GetIconInfo(h, &info)) return false;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return true;
  });
}

TEST(SelectedObjectTest, PutsThePreviousObjectBack) {
  const UniqueDc dc(CreateCompatibleDC(nullptr));
  const UniqueGdi<HBITMAP> bitmap(CreateBitmap(4, 4, 1, 32, nullptr));
  ASSERT_TRUE(dc && bitmap);
  const HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_BITMAP);
  {
    const SelectedObject selected(dc.get(), bitmap.get());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), before);
}

}  // namespace
}  // namespace tarvo::win32
