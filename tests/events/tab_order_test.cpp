/*
 * Checks how apply_rozu_order arranges tabs by a list of title fragments. The cases pin down the
 * rule: each entry in turn takes the first tab, in input order, that is not placed yet and whose
 * title contains it, and the tabs left over follow by id. The table compares ids only; the last
 * test looks at the other fields.
 */
#include "events/tab_order.hpp"

#include <gtest/gtest.h>
#include "support/tabs.hpp"

namespace tarvo {
namespace {

using testing::titled_tab;

std::vector<WindowId> ids(const std::vector<TabInstance>& tabs) {
  std::vector<WindowId> out;
  for (const auto& t : tabs) out.push_back(t.id);
  return out;
}

struct OrderCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  std::vector<TabInstance> input;
  std::vector<std::string> rozu_order;
  std::vector<WindowId> expected;
};

class ApplyRozuOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ApplyRozuOrder, PutsWindowsInTabOrder) {
  const OrderCase& c = GetParam();
  const auto result = apply_rozu_order(c.input, c.rozu_order);
  EXPECT_EQ(ids(result), c.expected);
}

const std::vector<TabInstance> kThree = {titled_tab(1, "Al - C - 3.1 - Release"), titled_tab(2, "Bob - C - 3.1 - Release"),
                                         titled_tab(3, "Cy - C - 3.1 - Release")};

// In OnlyFirstMatchMoves "a" occurs in Sara, Dan and Mia. The entry takes Sara (8), first in the
// input, and 1, 2, 5 follow by id. In RepeatedEntryPlacesTwoWindows the first "Bob" takes 4, the
// second takes 3, and 1 is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyRozuOrder,
    ::testing::Values(
        OrderCase{"EmptyInput", {}, {"Bob", ""}, {}},
        OrderCase{"NoOrderSortsById", {titled_tab(7, "g"), titled_tab(3, "c"), titled_tab(5, "e")}, {}, {3, 5, 7}},
        OrderCase{"NoOrderSortIsStable", {titled_tab(5, "first"), titled_tab(2, "x"), titled_tab(5, "second")}, {}, {2, 5, 5}},
        OrderCase{"EntriesPickInOrder", kThree, {"Bob", "Al"}, {2, 1, 3}},
        OrderCase{"UnmatchedEntryLeavesIdOrder", {titled_tab(9, "Al"), titled_tab(4, "Bob")}, {"Zed"}, {4, 9}},
        OrderCase{"OnlyFirstMatchMoves", {titled_tab(8, "Sara"), titled_tab(2, "Dan"), titled_tab(5, "Mia"), titled_tab(1, "Tom")}, {"a"},
                  {8, 1, 2, 5}},
        OrderCase{"SubstringPicksFirstInInputOrder", {titled_tab(2, "Kiwix - C - 3.1 - Release"), titled_tab(1, "Kiwi - C")},
                  {"Kiwi"}, {2, 1}},
        OrderCase{"EmptyEntriesTakeInputOrder", {titled_tab(9, "a"), titled_tab(1, "b"), titled_tab(5, "c")}, {"", ""}, {9, 1, 5}},
        OrderCase{"RepeatedEntryPlacesTwoWindows", {titled_tab(1, "x"), titled_tab(4, "Bob 2"), titled_tab(3, "Bob 1")}, {"Bob", "Bob"},
                  {4, 3, 1}},
        OrderCase{"CaseSensitive", kThree, {"bob"}, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyRozuOrderRecords, MatchesTitleOnlyAndCopiesEveryField) {
  // Sorting by id alone would give 1, 2. Window 2 coming first shows that its title matched, while
  // the "Bob" in window 1's char_name did not.
  std::vector<TabInstance> input = {TabInstance{1, "Tarvo", true, "Bob"}, TabInstance{2, "Bob - C - 3.1", false, {}}};
  const auto result = apply_rozu_order(input, {"Bob"});
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0].id, 2u);  // char_name is never searched
  EXPECT_EQ(result[1].title, "Tarvo");
  EXPECT_TRUE(result[1].active);
  EXPECT_EQ(result[1].char_name, std::optional<std::string>("Bob"));
}

}  // namespace
}  // namespace tarvo
