/*
 * Puts windows into tab order: those matched by the configured entries come first, in entry order,
 * and the rest follow by ascending id. in_tab_order does this with the order read from the store
 * at the time of the call.
 */
#include "events/tab_order.hpp"

#include <algorithm>

namespace tarvo {
namespace {

void append_by_id(std::vector<TabInstance>& out, std::vector<TabInstance> rest) {
  // Windows with equal ids keep the order they came in.
  std::stable_sort(rest.begin(), rest.end(), [](const TabInstance& a, const TabInstance& b) { return a.id < b.id; });
  out.insert(out.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
}

}  // namespace

std::vector<TabInstance> apply_rozu_order(const std::vector<TabInstance>& instances,
                                          const std::vector<std::string>& rozu_order) {
  std::vector<TabInstance> result;
  result.reserve(instances.size());
  if (rozu_order.empty()) {
    append_by_id(result, instances);
    return result;
  }

  std::vector<bool> used(instances.size(), false);
  // An entry claims at most one window, the first unclaimed one whose title contains it, and is
  // passed over if none does. Entries Bo, Al with windows 7 Al, 9 Di, 3 Bo, 5 Cy give 3, 7, 5, 9.
  for (const std::string& entry : rozu_order) {
    for (std::size_t i = 0; i < instances.size(); ++i) {
      if (!used[i] && instances[i].title.find(entry) != std::string::npos) {
        used[i] = true;
        result.push_back(instances[i]);
        break;
      }
    }
  }

  std::vector<TabInstance> rest;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    if (!used[i]) rest.push_back(instances[i]);
  }
  append_by_id(result, std::move(rest));
  return result;
}

std::vector<TabInstance> in_tab_order(const std::vector<TabInstance>& found, const ConfigStore& config) {
  return apply_rozu_order(found, config.read().rozu_order);
}

}  // namespace tarvo
