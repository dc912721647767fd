// The level filter: directives parsed from TARVO_ROZU_LOG (or SPDLOG_LEVEL) and
// the rule that the most specific matching directive decides.
#include "log/logging.hpp"

#include <optional>
#include <string>

#include "base/unicode.hpp"

namespace tarvo::log {

namespace {

// Parses a comma-separated list of directives into target prefixes with levels, then answers from
// that list whether a record may be logged. Parts that cannot be read are skipped, so parsing has
// no failure result, and text without a usable part leaves a filter that allows nothing. The
// comparisons rely on the order of Level: more verbose levels are smaller and Off is the largest.
std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<Level> parse_level(std::string_view s) {
  for (const Level level : {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error, Level::Off}) {
    if (text::equals_ascii_ci(s, level_name(level))) return level;
  }
  return std::nullopt;
}

bool valid_target(std::string_view t) {
  if (t.empty()) return false;
  for (const char c : t) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == ':' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A prefix counts only up to a "::" boundary: "net" matches "net" and "net::tcp" but not
// "network". An empty directive matches every target.
bool target_matches(std::string_view directive, std::string_view target) {
  if (directive.empty()) return true;
  if (target.size() < directive.size() || target.compare(0, directive.size(), directive) != 0) return false;
  return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

}  // namespace

Filter Filter::parse(std::string_view text) {
  Filter f;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view part = trim_ascii(text.substr(0, comma));
    if (!part.empty()) {
      const std::size_t eq = part.find('=');
      if (eq == std::string_view::npos) {
        // A bare word is tried as a level first, so "debug" becomes the default for all targets;
        // any other valid word enables that target from Trace up.
        if (auto level = parse_level(part)) {
          f.directives_.push_back({std::string(), *level});
        } else if (valid_target(part)) {
          f.directives_.push_back({std::string(part), Level::Trace});
        }
      } else {
        const std::string_view target = trim_ascii(part.substr(0, eq));
        const auto level = parse_level(trim_ascii(part.substr(eq + 1)));
        if (level && valid_target(target)) f.directives_.push_back({std::string(target), *level});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return f;
}

Filter Filter::defaults() { return parse("info,tarvo_rozu=info"); }

Level Filter::max_level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (!target_matches(d.target, target)) continue;
    // The longest match wins, and >= lets the later of two equal ones replace the earlier:
    // "a=info,a=debug" gives Debug for "a".
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  return best ? best->level : Level::Off;
}

bool Filter::allows(std::string_view target, Level level) const {
  const Level min = max_level_for(target);
  // Without the Off test, a record of level Off would pass a target that is switched off.
  return min != Level::Off && level >= min;
}

// The lowest level over all directives, whatever their target; a record below it passes for no
// target.
Level Filter::most_verbose() const {
  Level v = Level::Off;
  for (const auto& d : directives_) {
    if (d.level < v) v = d.level;
  }
  return v;
}

}  // namespace tarvo::log
