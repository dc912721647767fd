// Clients that run at a higher integrity level than the bar ("as
// administrator"). Windows keeps a process from driving the windows of a
// process above its own level: SendInput and AttachThreadInput toward it are
// refused, the low-level mouse hook does not see its input, and with such a
// window in front a switch away from it can fail, all without a reason. The
// rule here decides from the two levels read from the processes' tokens
// whether a client is such a client, and what the bar says about it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

// The mandatory integrity levels (the last sub-authority of the token's
// integrity label, SECURITY_MANDATORY_*_RID).
namespace integrity {
inline constexpr std::uint32_t kUntrusted = 0x0000;
inline constexpr std::uint32_t kLow = 0x1000;
inline constexpr std::uint32_t kMedium = 0x2000;
inline constexpr std::uint32_t kMediumPlus = 0x2100;
inline constexpr std::uint32_t kHigh = 0x3000;
inline constexpr std::uint32_t kSystem = 0x4000;
inline constexpr std::uint32_t kProtected = 0x5000;
}  // namespace integrity

// What reading a process's integrity level gave.
struct IntegrityReading {
  enum class Outcome : std::uint8_t {
    Read,          // `level` holds the level
    AccessDenied,  // the process or its token refused this program (ERROR_ACCESS_DENIED)
    Unavailable,   // any other failure: the process has ended, the call is missing
  };
  Outcome outcome = Outcome::Unavailable;
  std::uint32_t level = 0;

  static IntegrityReading of(std::uint32_t level) { return {Outcome::Read, level}; }
  static IntegrityReading denied() { return {Outcome::AccessDenied, 0}; }
  static IntegrityReading unavailable() { return {}; }
};

// The level's name for the log ("medium", "high", ...; "0x2500" between the
// named ones).
std::string level_name(std::uint32_t level);
// The reading for the log: its level's name, "access_denied" or "unavailable".
std::string reading_name(const IntegrityReading& reading);

// What the bar makes of a client's level. All texts are static.
struct ElevationVerdict {
  bool elevated = false;
  // The WARN's reason field: "higher_integrity" or "token_unreadable";
  // empty when not elevated.
  std::string_view reason;
  // The line the client's tab tooltip adds; empty when not elevated.
  std::string_view tooltip;
  friend bool operator==(const ElevationVerdict&, const ElevationVerdict&) = default;
};

// A client is elevated when its level is above the bar's, or when its token
// refused this program (which Windows does to a process below the client's
// level), unless the bar itself runs at the system level or above, which no
// client of a player is above. A bar whose own level cannot be read counts as
// medium, the level of a program started normally. A client whose level is
// unavailable for another reason (it has ended) is not marked.
ElevationVerdict judge_elevation(const IntegrityReading& bar, const IntegrityReading& client);

// The likely reason of a refused switch, for its WARN: "client_elevated"
// when the client switched to is elevated, "front_elevated" when the client
// in front is, empty otherwise.
std::string_view refusal_likely_reason(bool client_elevated, bool front_elevated);

}  // namespace tarvo
