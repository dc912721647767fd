// Strict reading of the configuration text: parse_config and the reader
// behind it, which builds the record straight from the JSON parser's events
// and names every problem with its line and column.
//
// Sections, in order:
//   positions     line and column of a byte; the iterator that tracks the lexer
//   reader        ConfigReader, the parser's events it answers ("events"), the
//                 keys, their targets and the values' checks
//   the options   inside ConfigReader: an option's problem is a warning
//   unknown keys  inside ConfigReader: each kept with its value's text
//   parse_config  the entry: byte order mark, UTF-8, then the reader
#include "models/config.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/unicode.hpp"

namespace tarvo {
namespace {

using json = nlohmann::json;

// ------------------------------------------------------------- positions

// Line and column (both from 1, columns in bytes) of the byte at `offset`.
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, offset - line_start + 1};
}

// "line L, column C" of the byte at `offset`.
std::string position_of(std::string_view text, std::size_t offset) {
  const auto [line, column] = line_column(text, offset);
  // damage_position in the loader scans this exact wording back out of an error, so the two
  // formats must change together.
  return fmt::format("line {}, column {}", line, column);
}

// The whitespace JSON allows between tokens; unknown_key uses it to step from a name to its value.
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Walks the text as the JSON lexer reads it and keeps the read position where
// the reader below can see it, so that its own errors can name a position.
struct TrackedIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // The position of this copy. `cursor` points at one variable shared by the copies the parser
  // makes, and ++ writes through it, so an iterator without a cursor must not be advanced.
  const char* p = nullptr;
  const char** cursor = nullptr;

  reference operator*() const { return *p; }
  TrackedIterator& operator++() {
    // Step first, then publish: the shared position ends up one past the last byte taken, and
    // here() relies on that when it subtracts one.
    ++p;
    *cursor = p;
    return *this;
  }
  TrackedIterator operator++(int) {
    TrackedIterator old = *this;
    ++*this;
    return old;
  }
  // Reaching the end is a matter of position alone; the cursor pointer is not compared.
  friend bool operator==(const TrackedIterator& a, const TrackedIterator& b) { return a.p == b.p; }
};

// ---------------------------------------------------------------- reader

// Builds a Config straight from the parser's events, so every problem is
// reported with the position where it was found.
class ConfigReader {
 public:
  // Both the text and the cursor variable are borrowed, so they must outlive the reader. The
  // cursor must point into this same text, because offsets are computed as the difference of the
  // two.
  ConfigReader(std::string_view text, const char** cursor) : text_(text), cursor_(cursor) {}

  // Moves the result out, so it is for one call after a successful parse. After a failure config_
  // holds just what had been read by then.
  Config take() { return std::move(config_); }
  std::vector<UnknownKeyFound> take_unknown() { return std::move(found_); }
  const std::string& error() const { return error_; }
  std::vector<std::string> take_warnings() { return std::move(warnings_); }

  // --- events
  bool null() {
    // The capture test comes before target() here and in the other scalar events. An unknown key
    // has set `skip`, so target() would answer Ignored and the value's text would be lost with the
    // capture left open.
    if (ends_capture()) return finish_capture(here());
    const Target t = target();
    if (t == Target::Ignored || t == Target::X || t == Target::Y) return true;  // x/y: no value
    if (is_option(t)) return option_bad(t, "null", here());
    return type_error(t, "null");
  }
  bool boolean(bool value) {
    if (ends_capture()) return finish_capture(here());
    const Target t = target();
    if (is_switch(t)) {
      switch_of(t) = value;
      return true;
    }
    if (is_option(t)) return option_bad(t, "a boolean", here());
    return t == Target::Ignored || type_error(t, "a boolean");
  }
  bool number_integer(json::number_integer_t value) {
    // The magnitude is computed in unsigned arithmetic, since negating the smallest 64-bit integer
    // would overflow. For -5 the cast wraps to 2^64 - 5, and subtracting that from 0 gives 5.
    return integer(value < 0, value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
  }
  bool number_unsigned(json::number_unsigned_t value) { return integer(false, value); }
  bool number_float(json::number_float_t, const json::string_t& literal) {
    if (ends_capture()) return finish_capture(number_position());
    const Target t = target();
    if (t == Target::Ignored) return true;
    if (is_option(t)) return option_bad(t, "a number", number_position());
    if (!is_integer_target(t)) return type_error(t, "a number", number_position());
    // Whole numbers too large for 64 bits also arrive as floats, so the literal's spelling
    // separates the two errors. For "x", 1.0 and 1e3 are "not an integer", while
    // 99999999999999999999 is "out of range".
    const bool fraction = literal.find_first_of(".eE") != std::string::npos;
    return fail(fraction ? fmt::format("invalid value for {}: {} is not an integer", label(t), literal)
                         : fmt::format("invalid value for {}: {} is out of range ({})", label(t), literal, range(t)),
                number_position());
  }
  bool string(json::string_t& value) {
    if (ends_capture()) return finish_capture(here());
    const Target t = target();
    switch (t) {
      case Target::Ignored: return true;
      case Target::HotKeyKey: pending_.key = value; return true;
      case Target::Modifier: pending_.modifiers.push_back(value); return true;
      case Target::RozuEntry: config_.rozu_order.push_back(value); return true;
      case Target::HotKeyAction:
        if (auto action = action_from_name(value)) {
          pending_.action = *action;
          return true;
        }
        // An unknown action in hot_keys stops the whole reading, whereas a bad action in
        // extra_hotkeys costs only its entry.
        return fail(fmt::format("unknown action \"{}\", expected NextWindow, BackWindow or Exit", value), here());
      case Target::CharacterKey:
        if (!hotkey_of_text(value)) return option_bad(t, fmt::format("\"{}\"", value), here(), "invalid value");
        // The character's name is the key of the open object, which key() stored in the top frame.
        // The offset is pushed right after the entry so that both lists keep the same indexes for
        // drop_taken_keys.
        config_.character_hotkeys.push_back(CharacterHotkey{stack_.back().key, value});
        character_offsets_.push_back(here());
        return true;
      case Target::GroupName:
        if (value.empty()) return option_bad(t, "an empty text", here());
        pending_group_.name = value;
        return true;
      case Target::Member:
        if (value.empty()) return option_bad(t, "an empty text", here());
        pending_group_.members.push_back(value);
        return true;
      case Target::ToggleKey:
        // An empty text is accepted without the hotkey check, so the option can be present with no
        // key set.
        if (!value.empty() && !hotkey_of_text(value)) {
          return option_bad(t, fmt::format("\"{}\"", value), here(), "invalid value");
        }
        config_.toggle_bar_hotkey = value;
        toggle_offset_ = here();
        return true;
      case Target::ExtraKeys:
        if (!hotkey_of_text(value)) return option_bad(t, fmt::format("\"{}\"", value), here(), "invalid value");
        pending_extra_.keys = value;
        return true;
      case Target::ExtraAction:
        if (!is_extra_action(value)) return option_bad(t, fmt::format("\"{}\"", value), here(), "invalid value");
        pending_extra_.action = value;
        return true;
      case Target::NeverEntry:
        if (value.empty()) return option_bad(t, "an empty text", here());
        config_.never_minimize.push_back(value);
        return true;
      case Target::GroupNext:
      case Target::GroupBack:
        // As with the show/hide key, a group's direction may be left empty. A text that is not a
        // hotkey drops the whole group, because option_bad marks it.
        if (!value.empty() && !hotkey_of_text(value)) {
          return option_bad(t, fmt::format("\"{}\"", value), here(), "invalid value");
        }
        (t == Target::GroupNext ? pending_group_.next : pending_group_.back) = value;
        return true;
      default:
        // Options that want another type end here with a warning; for required parts the same
        // mismatch is an error.
        if (is_option(t)) return option_bad(t, "a string", here());
        return type_error(t, "a string");
    }
  }
  // JSON text never produces this event, but the parser's event interface requires the method.
  bool binary(json::binary_t&) { return fail("unexpected binary value", here()); }

  bool start_object(std::size_t) {
    // Each accepted object pushes exactly one frame, and so does an option's misplaced one through
    // skip_bad. end_object can therefore pop without checking. A type error pushes nothing, but it
    // also stops the parser.
    const Target t = target();
    switch (t) {
      case Target::Root: stack_.push_back({Slot::Top, {}, {}}); return true;
      case Target::HotKeyEntry:
        // An entry is built in a pending member and moved into config_ when its object closes.
        // What the previous entry left must go first, including unknown keys collected for an
        // entry that was then dropped.
        pending_ = HotKey{};
        pending_unknown_.clear();
        stack_.push_back({Slot::HotKey, {}, {}});
        return true;
      case Target::Colors: stack_.push_back({Slot::Colors, {}, {}}); return true;
      case Target::Ignored: stack_.push_back({Slot::Skip, {}, {}}); return true;
      case Target::CharacterKeys: stack_.push_back({Slot::CharacterKeys, {}, {}}); return true;
      case Target::ExtraEntry:
        pending_extra_ = ExtraHotkey{};
        pending_unknown_.clear();
        pending_extra_bad_ = false;
        // The opening brace is remembered because a key conflict is found only after the whole
        // file is read, and its warning has to point back to this entry.
        pending_extra_offset_ = here();
        stack_.push_back({Slot::Extra, {}, {}});
        return true;
      case Target::GroupEntry:
        pending_group_ = CycleGroup{};
        pending_unknown_.clear();
        pending_group_bad_ = false;
        pending_group_offset_ = here();
        stack_.push_back({Slot::Group, {}, {}});
        return true;
      default:
        if (is_option(t)) return skip_bad(t, "an object");
        return type_error(t, "an object");
    }
  }
  // Keys the reader uses may appear once. Keys it does not know, in an object
  // whose members are fixed, are kept with their values whatever they hold;
  // inside such values anything goes, repeats included.
  bool key(json::string_t& name) {
    Frame& frame = stack_.back();
    frame.key = name;
    // A skip covers one value. The previous key may have set it, so it is cleared before this key
    // is judged.
    frame.skip = false;
    // is_known_key leaves the options out, because their repeats are handled differently. At the
    // top level a name is therefore unknown only when is_option_key refuses it too.
    if (keeps_unknown(frame.slot) && !is_known_key(frame.slot, name) &&
        !(frame.slot == Slot::Top && is_option_key(name))) {
      return unknown_key(frame, name);
    }
    // An unknown key that follows takes this along, which records the known key it came after.
    frame.last_known = name;
    if (is_option_slot(frame.slot) || (frame.slot == Slot::Top && is_option_key(name))) {
      // A repeated option key, character or group member turns off only what it names.
      if (!has_key(frame, name)) {
        frame.keys.push_back(name);
      } else if (frame.slot == Slot::Top || is_known_key(frame.slot, name)) {
        // The first value stays and the repeated one is read as Ignored. With "tray_icon" given as
        // false and then true, the result is false plus a warning.
        frame.skip = true;
        std::string what;
        switch (frame.slot) {
          case Slot::CharacterKeys: what = "duplicate character in \"character_hotkeys\" (the later one is ignored)"; break;
          case Slot::Group:
            // Inside a group or an extra hotkey a repeat condemns the entry, not just the later
            // value. The flag is acted on when the object closes, so the remaining members are
            // still read and checked.
            pending_group_bad_ = true;
            what = fmt::format("duplicate key \"{}\" in a cycle_groups entry (the entry is dropped)", name);
            break;
          case Slot::Extra:
            pending_extra_bad_ = true;
            what = fmt::format("duplicate key \"{}\" in an extra_hotkeys entry (the entry is dropped)", name);
            break;
          default: what = fmt::format("duplicate key \"{}\" (the later one is ignored)", name); break;
        }
        warn(std::move(what), here());
      }
      return true;
    }
    // What leaves here is a key inside a skipped value, where repeats are allowed.
    if (!is_known_key(frame.slot, name)) return true;
    // A repeated key that is not an option, such as "accounts" or a character in
    // "character_colors", stops the reading.
    if (has_key(frame, name)) return fail(fmt::format("duplicate key \"{}\"", name), here());
    frame.keys.push_back(name);
    return true;
  }
  bool end_object() {
    const Frame& frame = stack_.back();
    if (frame.slot == Slot::Top) {
      // The other top-level keys may be absent. The check waits for the closing brace, since keys
      // can come in any order, and the error points at that brace.
      for (const char* required : {"hot_keys", "rozu_order", "accounts"}) {
        if (!has_key(frame, required)) return fail(fmt::format("missing key \"{}\"", required), here());
      }
    } else if (frame.slot == Slot::HotKey) {
      for (const char* required : {"key", "modifiers", "action"}) {
        if (!has_key(frame, required)) {
          return fail(fmt::format("missing member \"{}\" in a hot_keys entry", required), here());
        }
      }
      // Entries with the same action are told apart by their ordinal. If NextWindow, BackWindow
      // and NextWindow are read in that order, the third is labelled with 2. The label must be
      // made before the move below empties pending_.
      std::size_t same = 1;
      for (const HotKey& hk : config_.hot_keys) same += hk.action == pending_.action ? 1 : 0;
      keep_unknown(unknown_key_entry("hot_keys", action_name(pending_.action), same));
      config_.hot_keys.push_back(std::move(pending_));
    } else if (frame.slot == Slot::Group) {
      end_group(frame);
    } else if (frame.slot == Slot::Extra) {
      end_extra(frame);
    }
    // `frame` refers to the top of the stack and dangles after the pop, so what is needed from it
    // is saved first.
    const bool root = frame.slot == Slot::Top;
    stack_.pop_back();
    // Conflicts are settled at the root's end because bindings may stand before or after each
    // other in the file.
    if (root) drop_taken_keys();
    // Tested after the pop: an unknown key's object has ended once the stack is back to the depth
    // noted when the key was read. Braces nested deeper inside it leave the stack higher and do
    // not match.
    if (ends_capture()) return finish_capture(here());
    return true;
  }
  bool start_array(std::size_t) {
    // Follows start_object's rule of one frame per array. Arrays have no keys, so the slot alone
    // tells target() what their elements are.
    const Target t = target();
    switch (t) {
      case Target::HotKeys: stack_.push_back({Slot::HotKeys, {}, {}}); return true;
      case Target::RozuOrder: stack_.push_back({Slot::RozuOrder, {}, {}}); return true;
      case Target::HotKeyModifiers: stack_.push_back({Slot::Modifiers, {}, {}}); return true;
      case Target::Ignored: stack_.push_back({Slot::Skip, {}, {}}); return true;
      case Target::Groups: stack_.push_back({Slot::Groups, {}, {}}); return true;
      case Target::GroupMembers: stack_.push_back({Slot::Members, {}, {}}); return true;
      case Target::NeverList: stack_.push_back({Slot::NeverMinimize, {}, {}}); return true;
      case Target::ExtraList: stack_.push_back({Slot::Extras, {}, {}}); return true;
      default:
        if (is_option(t)) return skip_bad(t, "an array");
        return type_error(t, "an array");
    }
  }
  bool end_array() {
    // The pop comes first for the same reason as in end_object: the depth matches only once the
    // array's own frame is gone.
    stack_.pop_back();
    if (ends_capture()) return finish_capture(here());
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without the tag.
    std::string_view what = ex.what();
    // The library's tag is cut off only when the message starts with a bracket, so a bracket
    // further inside the text is left alone.
    if (const auto close = what.find("] "); !what.empty() && what.front() == '[' && close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
    error_ = std::string(what);
    // Syntax errors carry their position already; a number too large for the
    // reader ("number overflow parsing ...") does not.
    if (error_.find(" at line ") == std::string::npos && error_.find("parse error at ") == std::string::npos) {
      // The position is appended in the usual form, so that damage_position can find a line and
      // column in this error as well.
      error_ += " at " + position_of(text_, number_position());
    }
    return false;
  }

 private:
  // The kind of container that is open. Together with the current key it decides, in target(),
  // what the next value is for.
  enum class Slot : std::uint8_t {
    Top, HotKeys, HotKey, Modifiers, RozuOrder, Colors, Skip,
    CharacterKeys, Groups, Group, Members, NeverMinimize, Extras, Extra,  // the options
  };
  // The options' targets follow Ignored.
  enum class Target : std::uint8_t {
    // The order carries meaning: is_option compares against Ignored, so a required target belongs
    // before it and an option's target after it.
    Root, HotKeys, RozuOrder, Accounts, X, Y, Colors,
    HotKeyEntry, HotKeyKey, HotKeyModifiers, HotKeyAction, Modifier, RozuEntry, Color, Ignored,
    OnlyInGame, RestoreMinimized, CharacterKeys, Groups,
    CharacterKey, GroupEntry, GroupName, GroupMembers, GroupNext, GroupBack, Member,
    HideOutsideGame, MinimizeInactive, ToggleKey, NeverList, NeverEntry,
    ExtraList, ExtraEntry, ExtraKeys, ExtraAction, AttentionMarks, FocusOnAttention, TrayIcon,
  };
  // One per open container, the innermost at the back of the stack. Arrays use just `slot`. The
  // events initialise the first three members by position, so new members belong after them.
  struct Frame {
    Slot slot;
    std::vector<std::string> keys;  // objects: the known keys seen so far
    std::string key;                // objects: the key of the value being read
    std::string last_known;         // objects: the known key read last
    std::vector<std::string> unknown;  // objects: the unknown keys seen so far
    // Set by key() or unknown_key(), read by target(), and cleared at the next key of the same
    // object.
    bool skip = false;              // objects: that value is ignored (a repeated option key)
  };

  // This test decides between a warning and a stop for a wrong value, so moving a target across
  // Ignored changes how strict the reader is with it.
  static bool is_option(Target t) { return t > Target::Ignored; }
  static bool is_option_slot(Slot s) {
    return s == Slot::CharacterKeys || s == Slot::Groups || s == Slot::Group || s == Slot::Members || s == Slot::Extra;
  }
  // A new top-level option has to be added here and in target(). Missing here, it would be
  // captured as an unknown key and never reach its target. closest_known_key keeps its own list
  // for suggestions.
  static bool is_option_key(std::string_view name) {
    return name == "hotkeys_only_in_game" || name == "character_hotkeys" || name == "cycle_groups" ||
           name == "restore_minimized" || name == "hide_when_not_in_game" || name == "toggle_bar_hotkey" ||
           name == "minimize_inactive" || name == "never_minimize" || name == "extra_hotkeys" ||
           name == "attention_marks" || name == "focus_on_attention" || name == "tray_icon";
  }
  // The options that are one boolean, and where each is kept.
  static bool is_switch(Target t) {
    // A target accepted here needs a case in switch_of, whose default is minimize_inactive.
    return t == Target::OnlyInGame || t == Target::RestoreMinimized || t == Target::HideOutsideGame ||
           t == Target::MinimizeInactive || t == Target::AttentionMarks || t == Target::FocusOnAttention ||
           t == Target::TrayIcon;
  }
  // Call this only after is_switch has accepted the target, because any other target would fall to
  // the default and write minimize_inactive.
  bool& switch_of(Target t) {
    switch (t) {
      case Target::OnlyInGame: return config_.hotkeys_only_in_game;
      case Target::RestoreMinimized: return config_.restore_minimized;
      case Target::HideOutsideGame: return config_.hide_when_not_in_game;
      case Target::AttentionMarks: return config_.attention_marks;
      case Target::FocusOnAttention: return config_.focus_on_attention;
      case Target::TrayIcon: return config_.tray_icon;
      default: return config_.minimize_inactive;
    }
  }

  // Works out what the coming value is for, from the innermost frame alone. An empty stack means
  // the root value has not begun. The event methods ask this first and then decide whether the
  // type they received fits.
  Target target() const {
    if (stack_.empty()) return Target::Root;
    const Frame& f = stack_.back();
    // Tested before the slot, so that a repeated option is ignored even though its name would
    // match below.
    if (f.skip) return Target::Ignored;
    switch (f.slot) {
      case Slot::Top:
        if (f.key == "hot_keys") return Target::HotKeys;
        if (f.key == "rozu_order") return Target::RozuOrder;
        if (f.key == "accounts") return Target::Accounts;
        if (f.key == "x") return Target::X;
        if (f.key == "y") return Target::Y;
        if (f.key == "character_colors") return Target::Colors;
        if (f.key == "hotkeys_only_in_game") return Target::OnlyInGame;
        if (f.key == "character_hotkeys") return Target::CharacterKeys;
        if (f.key == "cycle_groups") return Target::Groups;
        if (f.key == "restore_minimized") return Target::RestoreMinimized;
        if (f.key == "hide_when_not_in_game") return Target::HideOutsideGame;
        if (f.key == "toggle_bar_hotkey") return Target::ToggleKey;
        if (f.key == "minimize_inactive") return Target::MinimizeInactive;
        if (f.key == "never_minimize") return Target::NeverList;
        if (f.key == "extra_hotkeys") return Target::ExtraList;
        if (f.key == "attention_marks") return Target::AttentionMarks;
        if (f.key == "focus_on_attention") return Target::FocusOnAttention;
        if (f.key == "tray_icon") return Target::TrayIcon;
        return Target::Ignored;
      case Slot::HotKeys: return Target::HotKeyEntry;
      case Slot::HotKey:
        if (f.key == "key") return Target::HotKeyKey;
        if (f.key == "modifiers") return Target::HotKeyModifiers;
        if (f.key == "action") return Target::HotKeyAction;
        // Not reached through an unknown key, which has already set `skip`; it keeps the function
        // total for any other key text.
        return Target::Ignored;
      case Slot::Modifiers: return Target::Modifier;
      case Slot::RozuOrder: return Target::RozuEntry;
      case Slot::Colors: return Target::Color;
      case Slot::Skip: return Target::Ignored;
      case Slot::CharacterKeys: return Target::CharacterKey;
      case Slot::Groups: return Target::GroupEntry;
      case Slot::Group:
        if (f.key == "name") return Target::GroupName;
        if (f.key == "members") return Target::GroupMembers;
        if (f.key == "next") return Target::GroupNext;
        if (f.key == "back") return Target::GroupBack;
        return Target::Ignored;
      case Slot::Members: return Target::Member;
      case Slot::NeverMinimize: return Target::NeverEntry;
      case Slot::Extras: return Target::ExtraEntry;
      case Slot::Extra:
        if (f.key == "keys") return Target::ExtraKeys;
        if (f.key == "action") return Target::ExtraAction;
        return Target::Ignored;
    }
    return Target::Ignored;
  }

  // The options at the top level are deliberately absent, since key() treats a repeated one as a
  // warning and a repeat of these as an error. Slots that answer false for every name are arrays
  // or skipped values.
  static bool is_known_key(Slot slot, std::string_view name) {
    switch (slot) {
      case Slot::Top:
        return name == "hot_keys" || name == "rozu_order" || name == "accounts" || name == "character_colors" ||
               name == "x" || name == "y";
      case Slot::HotKey: return name == "key" || name == "modifiers" || name == "action";
      case Slot::Colors: return true;  // every key is a character name
      case Slot::CharacterKeys: return true;
      case Slot::Group: return name == "name" || name == "members" || name == "next" || name == "back";
      case Slot::Extra: return name == "keys" || name == "action";
      case Slot::Extras: return false;
      case Slot::HotKeys: case Slot::Modifiers: case Slot::RozuOrder: case Slot::Skip: return false;
      case Slot::Groups: case Slot::Members: case Slot::NeverMinimize: return false;
    }
    return false;
  }

  // A linear search over the keys recorded in this one object. A key counts as present even if its
  // value was later refused, so a bad member is not reported as missing too.
  static bool has_key(const Frame& frame, std::string_view name) {
    for (const std::string& k : frame.keys) {
      if (k == name) return true;
    }
    return false;
  }

  // These targets share the path through integer(), which applies a different range to each kind.
  static bool is_integer_target(Target t) {
    return t == Target::Accounts || t == Target::X || t == Target::Y || t == Target::Color;
  }

  // Text for the messages only. The limits themselves are enforced in integer(), so a changed
  // range has to be changed in both places.
  static const char* range(Target t) {
    switch (t) {
      case Target::Accounts: return "0 to 4294967295";
      case Target::Color: return "0 to 255";
      default: return "-2147483648 to 2147483647";
    }
  }

  // Not static because a colour's label includes the character's name, read from the top frame. It
  // must be called while that frame is still on the stack.
  std::string label(Target t) const {
    switch (t) {
      case Target::Root: return "the configuration";
      case Target::HotKeys: return "\"hot_keys\"";
      case Target::RozuOrder: return "\"rozu_order\"";
      case Target::Accounts: return "\"accounts\"";
      case Target::X: return "\"x\"";
      case Target::Y: return "\"y\"";
      case Target::Colors: return "\"character_colors\"";
      case Target::HotKeyEntry: return "a hot_keys entry";
      case Target::HotKeyKey: return "\"key\" of a hot_keys entry";
      case Target::HotKeyModifiers: return "\"modifiers\" of a hot_keys entry";
      case Target::HotKeyAction: return "\"action\" of a hot_keys entry";
      case Target::Modifier: return "an entry of \"modifiers\"";
      case Target::RozuEntry: return "an entry of \"rozu_order\"";
      case Target::Color: return fmt::format("the colour of \"{}\" in \"character_colors\"", stack_.back().key);
      case Target::Ignored: return "an ignored value";
      case Target::OnlyInGame: return "\"hotkeys_only_in_game\"";
      case Target::RestoreMinimized: return "\"restore_minimized\"";
      case Target::CharacterKeys: return "\"character_hotkeys\"";
      case Target::Groups: return "\"cycle_groups\"";
      case Target::CharacterKey: return "a \"character_hotkeys\" entry";
      case Target::GroupEntry: return "a \"cycle_groups\" entry";
      case Target::GroupName: return "\"name\" of a cycle_groups entry";
      case Target::GroupMembers: return "\"members\" of a cycle_groups entry";
      case Target::GroupNext: return "\"next\" of a cycle_groups entry";
      case Target::GroupBack: return "\"back\" of a cycle_groups entry";
      case Target::Member: return "an entry of \"members\" of a cycle_groups entry";
      case Target::HideOutsideGame: return "\"hide_when_not_in_game\"";
      case Target::MinimizeInactive: return "\"minimize_inactive\"";
      case Target::ToggleKey: return "\"toggle_bar_hotkey\"";
      case Target::NeverList: return "\"never_minimize\"";
      case Target::NeverEntry: return "an entry of \"never_minimize\"";
      case Target::ExtraList: return "\"extra_hotkeys\"";
      case Target::ExtraEntry: return "an \"extra_hotkeys\" entry";
      case Target::ExtraKeys: return "\"keys\" of an extra_hotkeys entry";
      case Target::ExtraAction: return "\"action\" of an extra_hotkeys entry";
      case Target::AttentionMarks: return "\"attention_marks\"";
      case Target::FocusOnAttention: return "\"focus_on_attention\"";
      case Target::TrayIcon: return "\"tray_icon\"";
    }
    return "a value";
  }

  // The default covers the plain texts, such as a hotkey's "key" or an entry of "rozu_order". A
  // new target of another type needs its own case, or its messages will ask for a string.
  static const char* expected(Target t) {
    switch (t) {
      case Target::Root: case Target::HotKeyEntry: case Target::Colors: return "an object";
      case Target::HotKeys: case Target::RozuOrder: case Target::HotKeyModifiers: return "an array";
      case Target::X: case Target::Y: return "an integer or null";
      case Target::Accounts: case Target::Color: return "an integer";
      case Target::OnlyInGame: case Target::RestoreMinimized: return "a boolean";
      case Target::HideOutsideGame: case Target::MinimizeInactive: return "a boolean";
      case Target::AttentionMarks: case Target::FocusOnAttention: case Target::TrayIcon: return "a boolean";
      case Target::ToggleKey: return "a hotkey text";
      case Target::NeverList: return "an array";
      case Target::NeverEntry: return "a non-empty text";
      case Target::ExtraList: return "an array";
      case Target::ExtraEntry: return "an object";
      case Target::ExtraKeys: return "a hotkey text";
      case Target::ExtraAction: return "NextWindow, BackWindow, Exit or ToggleBar";
      case Target::CharacterKeys: case Target::GroupEntry: return "an object";
      case Target::Groups: case Target::GroupMembers: return "an array";
      case Target::CharacterKey: case Target::GroupNext: case Target::GroupBack: return "a hotkey text";
      case Target::GroupName: case Target::Member: return "a non-empty text";
      default: return "a string";
    }
  }

  // Receives sign and magnitude apart, so the full unsigned 64-bit range and negative numbers go
  // through the same checks. Nothing is stored until the value is known to fit.
  bool integer(bool negative, std::uint64_t magnitude) {
    if (ends_capture()) return finish_capture(number_position());
    const Target t = target();
    if (t == Target::Ignored) return true;
    if (is_option(t)) return option_bad(t, "a number", number_position());
    if (!is_integer_target(t)) return type_error(t, "a number", number_position());
    std::int64_t value = 0;
    bool fits = false;
    // The comparison is made on the unsigned value before any narrowing. For a colour, 255 is
    // stored and 256 is refused rather than wrapped to 0.
    if (!negative) {
      switch (t) {
        case Target::Accounts: fits = magnitude <= std::numeric_limits<std::uint32_t>::max(); break;
        case Target::Color: fits = magnitude <= 255; break;
        default: fits = magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()); break;
      }
      if (fits) value = static_cast<std::int64_t>(magnitude);
    } else if (magnitude == 0) {  // -0
      fits = true;
    } else if (t == Target::X || t == Target::Y) {
      // The negative side reaches one further than the positive one: -2147483648 fits, while
      // 2147483648 does not. Accounts and colours never enter this branch, so a negative number
      // leaves `fits` false for them.
      fits = magnitude <= 2147483648u;
      if (fits) value = -static_cast<std::int64_t>(magnitude);
    }
    if (!fits) {
      // For accounts set to -1 this reads: invalid value for "accounts": -1 is out of range (0 to
      // 4294967295), followed by the position.
      return fail(fmt::format("invalid value for {}: {}{} is out of range ({})", label(t), negative ? "-" : "",
                              magnitude, range(t)),
                  number_position());
    }
    switch (t) {
      case Target::Accounts: config_.accounts = static_cast<std::uint32_t>(value); break;
      case Target::X: config_.x = static_cast<std::int32_t>(value); break;
      case Target::Y: config_.y = static_cast<std::int32_t>(value); break;
      // The remaining integer target is a colour, stored under the character's name held as the
      // key of the open frame.
      default: config_.character_colors[stack_.back().key] = static_cast<std::uint8_t>(value); break;
    }
    return true;
  }

  // Uses the last character taken, which suits literals, strings and brackets. Callers with a
  // number pass number_position() instead, because the lexer has already read past it.
  bool type_error(Target t, std::string_view found) { return type_error(t, found, here()); }
  bool type_error(Target t, std::string_view found, std::size_t offset) {
    // The root has no name to put in a message, so it gets its own wording.
    if (t == Target::Root) return fail(fmt::format("expected a JSON object, found {}", found), offset);
    return fail(fmt::format("invalid type for {}: expected {}, found {}", label(t), expected(t), found), offset);
  }

  // ------------------------------------------------------------ the options
  // Their problems are warnings: the option, or the entry, is left out and
  // the rest of the file is read as usual.

  void warn(std::string message, std::size_t offset) {
    // Ends like an error from fail(), with the same position form, but returns nothing to the
    // parser, so the reading goes on. The list is handed out only if the whole parse succeeds.
    warnings_.push_back(fmt::format("{} at {}", message, position_of(text_, offset)));
  }

  // What a bad value turns off.
  static const char* consequence(Target t) {
    // Wording only. The effect itself comes from the value not being stored and from the flags
    // that option_bad sets, and the two have to agree.
    switch (t) {
      case Target::OnlyInGame: case Target::RestoreMinimized: return "the option is off";
      case Target::HideOutsideGame: case Target::MinimizeInactive: case Target::ToggleKey: return "the option is off";
      case Target::AttentionMarks: case Target::FocusOnAttention: return "the option is off";
      case Target::TrayIcon: return "the option stays on";
      case Target::CharacterKeys: case Target::Groups: case Target::NeverList: case Target::ExtraList:
        return "the key is ignored";
      default: return "the entry is dropped";
    }
  }

  // Handles any refused option value. Parts of a group or of an extra hotkey also mark the pending
  // entry, so one bad member drops the whole group. A bad element directly in the list has no
  // pending entry to mark and is simply not stored.
  bool option_bad(Target t, std::string_view found, std::size_t offset, std::string_view problem = "invalid type") {
    if (t == Target::GroupName || t == Target::GroupMembers || t == Target::GroupNext || t == Target::GroupBack ||
        t == Target::Member) {
      pending_group_bad_ = true;
    }
    if (t == Target::ExtraKeys || t == Target::ExtraAction) pending_extra_bad_ = true;
    warn(fmt::format("{} for {}: expected {}, found {} ({})", problem, label(t), expected(t), found, consequence(t)),
         offset);
    // Always true, so callers can return it directly and the parser continues.
    return true;
  }

  // A container where an option wants something else: warned, then read past.
  bool skip_bad(Target t, std::string_view found) {
    option_bad(t, found, here());
    // The frame keeps the stack balanced: the matching end event pops it, and the contents in
    // between are read as Ignored without further warnings.
    stack_.push_back({Slot::Skip, {}, {}});
    return true;
  }

  // Decides at the closing brace whether the group is kept. "next" and "back" are optional, and
  // each missing required member gets its own warning.
  void end_group(const Frame& frame) {
    for (const char* required : {"name", "members"}) {
      if (!has_key(frame, required)) {
        warn(fmt::format("missing member \"{}\" in a cycle_groups entry (the entry is dropped)", required), here());
        pending_group_bad_ = true;
      }
    }
    // Skipped when the entry is already marked, so a group with no "members" key is not also
    // reported as having no members.
    if (!pending_group_bad_ && pending_group_.members.empty()) {
      warn("no members in a cycle_groups entry (the entry is dropped)", here());
      pending_group_bad_ = true;
    }
    if (pending_group_bad_) return;
    // Counts the groups kept so far under this name, dropped ones excluded. The second kept group
    // with the same name gets 2, which lets its unknown keys find the right entry.
    std::size_t same = 1;
    for (const CycleGroup& g : config_.cycle_groups) same += g.name == pending_group_.name ? 1 : 0;
    keep_unknown(unknown_key_entry("cycle_groups", pending_group_.name, same));
    config_.cycle_groups.push_back(std::move(pending_group_));
    // Pushed together with the group, so index i in one list describes index i in the other.
    group_offsets_.push_back(pending_group_offset_);
  }

  void end_extra(const Frame& frame) {
    for (const char* required : {"keys", "action"}) {
      if (!has_key(frame, required)) {
        warn(fmt::format("missing member \"{}\" in an extra_hotkeys entry (the entry is dropped)", required), here());
        pending_extra_bad_ = true;
      }
    }
    if (pending_extra_bad_) return;
    // An extra hotkey is identified by its index among the kept entries: the third one kept is
    // labelled "2". The size is read before the push for that reason.
    keep_unknown(unknown_key_entry("extra_hotkeys", std::to_string(config_.extra_hotkeys.size()), 1));
    config_.extra_hotkeys.push_back(std::move(pending_extra_));
    extra_offsets_.push_back(pending_extra_offset_);
  }

  // Once the whole file is read: each key serves one binding.
  void drop_taken_keys() {
    // Each conflict returned names two uses of one key. The warning points at the second, which is
    // the binding given up, and mentions the first as the owner.
    for (const HotkeyConflict& c : drop_conflicts(config_)) {
      // The kind selects the offset list and the index selects the entry in it. These lists must
      // therefore grow in step with the lists in config_ while reading.
      const std::size_t offset = c.second.kind == UseKind::Character   ? character_offsets_[c.second.index]
                                 : c.second.kind == UseKind::ToggleBar ? toggle_offset_
                                 : c.second.kind == UseKind::Extra     ? extra_offsets_[c.second.index]
                                                                       : group_offsets_[c.second.index];
      warn(fmt::format("hotkey {} of {} is already used by {} (the later binding is dropped)", c.second.text,
                       use_log_label(c.second), use_log_label(c.first)),
           offset);
    }
  }

  // ---------------------------------------------------------- unknown keys
  // Each is reported where its name starts, and its value is kept as the
  // text between its colon and its end: the scalar itself, or the bracket
  // that closes it. Those of an entry of a list go with the entry, and only
  // when the entry is kept.

  static bool keeps_unknown(Slot s) { return s == Slot::Top || s == Slot::HotKey || s == Slot::Group || s == Slot::Extra; }

  // The names must match those closest_known_key compares with, so that a misspelt member is
  // matched against the members of its own kind of entry.
  static std::string_view list_of(Slot s) {
    switch (s) {
      case Slot::HotKey: return "hot_keys";
      case Slot::Group: return "cycle_groups";
      case Slot::Extra: return "extra_hotkeys";
      default: return "";
    }
  }

  bool unknown_key(Frame& frame, const std::string& name) {
    // Makes target() answer Ignored for the coming value, so it is accepted whatever its type.
    // This must be set on the duplicate path too, where no capture is started.
    frame.skip = true;
    const std::size_t close = here();  // the name's closing quote
    for (const std::string& seen : frame.unknown) {
      if (seen != name) continue;
      // As a repeated member of its entry: an option's entry goes, anything else stops the reading.
      if (frame.slot == Slot::Group || frame.slot == Slot::Extra) {
        (frame.slot == Slot::Group ? pending_group_bad_ : pending_extra_bad_) = true;
        warn(fmt::format("duplicate key \"{}\" in {} entry (the entry is dropped)", name,
                         frame.slot == Slot::Group ? "a cycle_groups" : "an extra_hotkeys"),
             close);
        // No capture is started for the repeated value: it is read past, and the entry is dropped
        // when it closes.
        return true;
      }
      return fail(fmt::format("duplicate key \"{}\"", name), close);
    }
    frame.unknown.push_back(name);
    std::size_t open = close;  // the opening quote: the first one before, not escaped
    while (open > 0) {
      --open;
      if (text_[open] != '"') continue;
      // A quote is escaped when an odd number of backslashes stands before it. In the name a\"b
      // the inner quote has one and is passed over; a quote after two backslashes would count as a
      // real one.
      std::size_t slashes = 0;
      while (open > slashes && text_[open - slashes - 1] == '\\') ++slashes;
      if (slashes % 2 == 0) break;
    }
    // The event arrives at the name's closing quote, before the colon has been read, so the
    // value's start is found by looking ahead in the text.
    std::size_t start = close + 1;
    while (start < text_.size() && (is_json_space(text_[start]) || text_[start] == ':')) ++start;
    const auto [line, column] = line_column(text_, open);
    // Recorded at once, so a key is reported even if its entry is later dropped. Its value is kept
    // only with the entry.
    found_.push_back(UnknownKeyFound{name, line, column, closest_known_key(name, list_of(frame.slot))});
    // The depth includes the frame that owns the key. A scalar is met at this depth, and a
    // container returns to it when it closes, so one comparison serves both.
    capture_ = Capture{UnknownKey{name, {}, frame.last_known, {}}, stack_.size(), start, frame.slot == Slot::Top};
    return true;
  }

  // Whether the event at hand ends the value of the unknown key being read.
  bool ends_capture() const { return capture_ && stack_.size() == capture_->depth; }

  // `last` is the offset of the value's final byte, included in the copy. For a value written as
  // [1, 2] the text kept is exactly that, spacing included; for a number the caller passes
  // number_position(), which leaves out the character read after it.
  bool finish_capture(std::size_t last) {
    Capture done = std::move(*capture_);
    // Closing the capture here keeps later values at the same depth from being taken for this
    // key's.
    capture_.reset();
    done.key.value = std::string(text_.substr(done.start, last + 1 - done.start));
    // A top-level key is kept at once, but one inside an entry waits until end_object, end_group
    // or end_extra accepts that entry.
    if (done.top) {
      config_.unknown_keys.push_back(std::move(done.key));
    } else {
      pending_unknown_.push_back(std::move(done.key));
    }
    return true;
  }

  // The entry just read is kept: so are its unknown keys.
  void keep_unknown(const std::string& entry) {
    // The label can be set only now, because the action or name it is built from may come after
    // the unknown key in the file.
    for (UnknownKey& u : pending_unknown_) {
      u.entry = entry;
      config_.unknown_keys.push_back(std::move(u));
    }
    pending_unknown_.clear();
  }

  // Returning false makes the parser stop, so the first error is the one parse_config reports.
  bool fail(std::string message, std::size_t offset) {
    error_ = fmt::format("{} at {}", message, position_of(text_, offset));
    return false;
  }

  // Offset of the last character the lexer took.
  std::size_t here() const {
    // The cursor stands one past the last byte taken, so the difference is a count of bytes.
    // Before anything is read the count is 0, and the result stays 0 instead of wrapping.
    const auto consumed = static_cast<std::size_t>(*cursor_ - text_.data());
    return consumed == 0 ? 0 : consumed - 1;
  }
  // A number is only known once the lexer has read one character past it.
  std::size_t number_position() const {
    // Steps back over the character read after the number. In "12," the comma is at offset 2 and
    // the result is 1, the digit 2. At the end of the text there is no extra character and the
    // loop does not move.
    std::size_t at = here();
    while (at > 0 && std::strchr("0123456789+-.eE", text_[at]) == nullptr) --at;
    return at;
  }

  // The whole input, needed for turning offsets into lines and for copying unknown values as they
  // were written.
  std::string_view text_;
  // Points at the variable the iterator updates, so the reader sees the lexer's progress without
  // being told.
  const char** cursor_;
  Config config_;
  HotKey pending_;
  // The open containers, outermost first. It is empty before the root object opens and again after
  // it closes.
  std::vector<Frame> stack_;
  std::string error_;
  // The options: the entry being read, and where each kept entry was found.
  CycleGroup pending_group_;
  // Set by any problem inside the group being read and cleared when the next one opens. end_group
  // keeps the group only while this is false.
  bool pending_group_bad_ = false;
  std::size_t pending_group_offset_ = 0;
  // Runs parallel to config_.character_hotkeys, as the two offset lists for groups and extra
  // hotkeys do to theirs.
  std::vector<std::size_t> character_offsets_;
  std::vector<std::size_t> group_offsets_;
  // One offset is enough, since a repeated "toggle_bar_hotkey" is skipped and cannot overwrite it.
  std::size_t toggle_offset_ = 0;
  ExtraHotkey pending_extra_;
  bool pending_extra_bad_ = false;
  std::size_t pending_extra_offset_ = 0;
  std::vector<std::size_t> extra_offsets_;
  std::vector<std::string> warnings_;
  // Unknown keys: the one whose value is being read, those of the entry
  // being read, and where each was found.
  struct Capture {
    UnknownKey key;
    std::size_t depth = 0;  // the stack's size while its value is read
    std::size_t start = 0;  // its value's first byte
    bool top = false;
  };
  // Set between an unknown key and the end of its value. There is never more than one, because
  // keys inside that value are in a skipped frame and start no capture.
  std::optional<Capture> capture_;
  // One list serves the three kinds of entry, as entries do not nest inside one another.
  std::vector<UnknownKey> pending_unknown_;
  std::vector<UnknownKeyFound> found_;
};
}  // namespace

// ---------------------------------------------------------- closest known key

std::string closest_known_key(std::string_view name, std::string_view entry) {
  // These lists supply suggestions only and do not affect what is accepted. A key added to the
  // reader has to be added here as well, or it will never be suggested.
  static constexpr std::string_view kTop[] = {
      "hot_keys", "rozu_order", "accounts", "x", "y", "character_colors", "hotkeys_only_in_game",
      "character_hotkeys", "cycle_groups", "restore_minimized", "hide_when_not_in_game", "toggle_bar_hotkey",
      "minimize_inactive", "never_minimize", "extra_hotkeys", "attention_marks", "focus_on_attention", "tray_icon"};
  static constexpr std::string_view kHotKey[] = {"key", "modifiers", "action"};
  static constexpr std::string_view kGroup[] = {"name", "members", "next", "back"};
  static constexpr std::string_view kExtra[] = {"keys", "action"};
  // The list's name is the part before the first space, so both a bare name such as "hot_keys" and
  // a longer entry label work. Anything that is not one of the three lists is compared with the
  // top-level keys.
  const std::string_view list = entry.substr(0, entry.find(' '));
  std::span<const std::string_view> known = kTop;
  if (list == "hot_keys") known = kHotKey;
  if (list == "cycle_groups") known = kGroup;
  if (list == "extra_hotkeys") known = kExtra;

  // The known keys are in lower case, so a name wrong only in its case comes out at distance 0 and
  // is suggested.
  const std::string lower = text::to_lower(name);
  // Edit distance (bytes, after lower-casing): insertions, deletions, replacements.
  const auto distance = [&lower](std::string_view other) {
    // One row of the distance table is enough. Before round i, row[j] is the cost of turning the
    // first i - 1 letters of the name into the first j of `other`; row 0 is j insertions.
    std::vector<std::size_t> row(other.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= lower.size(); ++i) {
      // Holds the value up and to the left, which the row itself has already overwritten by the
      // time it is needed.
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= other.size(); ++j) {
        const std::size_t above = row[j];
        // The three candidates are dropping a letter, adding one, and replacing one, which is free
        // when the letters match. Swapped neighbours cost two, so "kye" is at distance 2 from
        // "key".
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower[i - 1] == other[j - 1] ? 0 : 1)});
        diagonal = above;
      }
    }
    return row.back();
  };
  std::string_view best;
  std::size_t best_distance = std::numeric_limits<std::size_t>::max();
  for (std::string_view k : known) {
    const std::size_t d = distance(k);
    // Strictly smaller, so among equally close keys the one listed first wins.
    if (d < best_distance) {
      best = k;
      best_distance = d;
    }
  }
  // Close: the same letters, or one change in three letters at most two changes.
  if (best_distance == 0 || (best_distance <= 2 && best_distance * 3 <= best.size())) return std::string(best);
  // Nothing was close enough. "acounts" is one change from the eight letters of "accounts", and 3
  // <= 8, so it gets a suggestion; "z" is one change from "x", but 3 > 1, so it gets none.
  return {};
}

// ----------------------------------------------------------- parse_config

std::expected<Config, std::string> parse_config(std::string_view text, std::vector<std::string>* warnings,
                                                std::vector<UnknownKeyFound>* unknown) {
  // The JSON library would skip this mark by itself, so refusing it has to happen before the
  // parser starts.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(fmt::format("unexpected byte order mark at {}", position_of(text, 0)));
  }
  // Checked over the whole text first, so a bad byte is reported at its own position even where
  // the JSON before it has an error too.
  if (std::size_t bad = 0; !text::is_valid_utf8(text, &bad)) {
    return std::unexpected(fmt::format("invalid UTF-8 at {}", position_of(text, bad)));
  }
  // Starts at the text's first byte and is shared by the reader and both iterators. It lives in
  // this function, which covers the whole parse.
  const char* cursor = text.data();
  ConfigReader reader(text, &cursor);
  const TrackedIterator first{text.data(), &cursor};
  const TrackedIterator last{text.data() + text.size(), &cursor};
  // Strict mode also refuses anything but whitespace after the root object. By then the reader
  // holds a complete configuration, but the failure discards it.
  if (!json::sax_parse(first, last, &reader, json::input_format_t::json, /*strict=*/true)) {
    return std::unexpected(reader.error().empty() ? std::string("invalid configuration") : reader.error());
  }
  // The two outputs are written only on success; after an error the caller's vectors are left as
  // they were. Either pointer may be null.
  if (warnings != nullptr) *warnings = reader.take_warnings();
  if (unknown != nullptr) *unknown = reader.take_unknown();
  return reader.take();
}

}  // namespace tarvo
