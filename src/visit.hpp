// A visitor made of lambdas, one per alternative of a variant. Name every
// alternative: a catch-all lambda would silently swallow kinds added later.
#pragma once

namespace tarvo {

template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

}  // namespace tarvo
