// The elevation decision: the bar's level against the client's, and a token
// that refused to be read.
#include "system/elevation.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using R = IntegrityReading;

// Checks the verdict for pairs of bar and client readings. A client counts as elevated only when
// its level is strictly above the bar's, so equal levels give no verdict. A refused token counts
// as elevated unless the bar is at the system level, while a client that was merely unavailable
// does not.
TEST(Elevation, TheClientsLevelAgainstTheBarsDecides) {
  struct Case {
    const char* what;
    R bar;
    R client;
    bool elevated;
    std::string_view reason;
  };
  // The 0x2001 row shows that levels are compared as numbers, not matched against the named ones:
  // one above medium is already higher. An unreadable bar is taken as medium, so a high client is
  // elevated and a medium one is not.
  const Case cases[] = {
      {"both started normally", R::of(integrity::kMedium), R::of(integrity::kMedium), false, ""},
      {"client run as administrator", R::of(integrity::kMedium), R::of(integrity::kHigh), true, "higher_integrity"},
      {"both run as administrator", R::of(integrity::kHigh), R::of(integrity::kHigh), false, ""},
      {"bar as administrator, client not", R::of(integrity::kHigh), R::of(integrity::kMedium), false, ""},
      {"client a step above (medium plus)", R::of(integrity::kMedium), R::of(integrity::kMediumPlus), true,
       "higher_integrity"},
      {"client at a level between the named ones", R::of(integrity::kMedium), R::of(0x2001), true, "higher_integrity"},
      {"client in a sandbox (low)", R::of(integrity::kMedium), R::of(integrity::kLow), false, ""},
      {"client a service (system)", R::of(integrity::kHigh), R::of(integrity::kSystem), true, "higher_integrity"},
      {"token refused to a normal bar", R::of(integrity::kMedium), R::denied(), true, "token_unreadable"},
      {"token refused to a bar run as administrator", R::of(integrity::kHigh), R::denied(), true, "token_unreadable"},
      {"token refused to a bar at the system level", R::of(integrity::kSystem), R::denied(), false, ""},
      {"client ended before it was read", R::of(integrity::kMedium), R::unavailable(), false, ""},
      {"bar unreadable counts as medium: client high", R::unavailable(), R::of(integrity::kHigh), true,
       "higher_integrity"},
      {"bar unreadable counts as medium: client medium", R::denied(), R::of(integrity::kMedium), false, ""},
  };
  for (const Case& c : cases) {
    const ElevationVerdict v = judge_elevation(c.bar, c.client);
    EXPECT_EQ(v.elevated, c.elevated) << c.what;
    EXPECT_EQ(v.reason, c.reason) << c.what;
    // Only an elevated client's tab gets a line, and it says what to do.
    if (c.elevated) {
      // Looks for fragments only, so the rest of the Spanish sentence can change without breaking
      // every row.
      EXPECT_NE(v.tooltip.find("como administrador"), std::string_view::npos) << c.what;
      EXPECT_NE(v.tooltip.find("abre la barra"), std::string_view::npos) << c.what;
    } else {
      // Compares the whole verdict with a default one, so a tooltip left behind on a client that
      // is not elevated fails too.
      EXPECT_EQ(v, ElevationVerdict{}) << c.what;
    }
  }
  // A token that could not be read says so: it is a likely reason, not a reading.
  EXPECT_TRUE(judge_elevation(R::of(integrity::kMedium), R::denied()).tooltip.starts_with("Parece"));
  EXPECT_TRUE(judge_elevation(R::of(integrity::kMedium), R::of(integrity::kHigh)).tooltip.starts_with("Se ejecuta"));
}

// Covers the names given to levels and readings, and the likely reason picked for a refusal.
TEST(Elevation, LevelNamesAndTheRefusalsLikelyReason) {
  EXPECT_EQ(level_name(integrity::kMedium), "medium");
  EXPECT_EQ(level_name(integrity::kHigh), "high");
  EXPECT_EQ(level_name(integrity::kMediumPlus), "medium_plus");
  // A level without a name is shown in hexadecimal rather than rounded to the nearest named one.
  EXPECT_EQ(level_name(0x2001), "0x2001");
  // A level that was read takes its name from the same set as level_name; the two failed readings
  // have names of their own.
  EXPECT_EQ(reading_name(R::of(integrity::kHigh)), "high");
  EXPECT_EQ(reading_name(R::denied()), "access_denied");
  EXPECT_EQ(reading_name(R::unavailable()), "unavailable");

  EXPECT_EQ(refusal_likely_reason(false, false), "");
  EXPECT_EQ(refusal_likely_reason(true, false), "client_elevated");
  EXPECT_EQ(refusal_likely_reason(false, true), "front_elevated");
  EXPECT_EQ(refusal_likely_reason(true, true), "client_elevated");  // the switch's own target first
}

}  // namespace
}  // namespace tarvo
