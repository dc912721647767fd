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

// For the last `else` of an `if constexpr` chain over a variant's alternatives:
// `static_assert(unhandled<E>)` stops the build when a kind is added.
template <class>
inline constexpr bool unhandled = false;

}  // namespace tarvo
