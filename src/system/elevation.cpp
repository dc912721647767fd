/*
 * Turns integrity readings into log names and into a verdict on whether a client runs above the
 * bar. The verdict's texts are views of static strings, so they can be kept without copying.
 */
#include "system/elevation.hpp"

#include <fmt/format.h>

namespace tarvo {

namespace {

// The accented letters are written as UTF-8 bytes. A hex escape swallows any hex digits after it,
// so take care when changing the letter that follows one.
constexpr std::string_view kRunsAsAdministrator =
    "Se ejecuta como administrador: abre la barra as\xC3\xAD para cambiar a \xC3\xA9l";
constexpr std::string_view kSeemsAdministrator =
    "Parece ejecutarse como administrador: abre la barra as\xC3\xAD para cambiar a \xC3\xA9l";

}  // namespace

std::string level_name(std::uint32_t level) {
  switch (level) {
    case integrity::kUntrusted: return "untrusted";
    case integrity::kLow: return "low";
    case integrity::kMedium: return "medium";
    case integrity::kMediumPlus: return "medium_plus";
    case integrity::kHigh: return "high";
    case integrity::kSystem: return "system";
    case integrity::kProtected: return "protected";
    // The width of 6 includes the 0x prefix, so 0x50 gives "0x0050".
    default: return fmt::format("{:#06x}", level);
  }
}

std::string reading_name(const IntegrityReading& reading) {
  switch (reading.outcome) {
    case IntegrityReading::Outcome::Read: return level_name(reading.level);
    case IntegrityReading::Outcome::AccessDenied: return "access_denied";
    case IntegrityReading::Outcome::Unavailable: return "unavailable";
  }
  return "unavailable";
}

ElevationVerdict judge_elevation(const IntegrityReading& bar, const IntegrityReading& client) {
  using Outcome = IntegrityReading::Outcome;
  const std::uint32_t own = bar.outcome == Outcome::Read ? bar.level : integrity::kMedium;
  switch (client.outcome) {
    case Outcome::Read:
      // Strictly above: a high client (0x3000) is marked for a medium bar (0x2000), but not for a
      // bar that is itself high.
      if (client.level > own) return {true, "higher_integrity", kRunsAsAdministrator};
      return {};
    case Outcome::AccessDenied:
      if (own >= integrity::kSystem) return {};
      return {true, "token_unreadable", kSeemsAdministrator};
    case Outcome::Unavailable: return {};
  }
  return {};
}

// When both are elevated, the client switched to is the one named.
std::string_view refusal_likely_reason(bool client_elevated, bool front_elevated) {
  if (client_elevated) return "client_elevated";
  if (front_elevated) return "front_elevated";
  return {};
}

}  // namespace tarvo
