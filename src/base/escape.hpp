// The diagnostic text form that log lines print for records, events and
// optional values: quoted and escaped texts, Some(...)/None, [a, b] lists; and
// JSON strings for the JSON log lines. Both escapers escape the same
// characters (the C0 and C1 controls, DEL, U+2028/U+2029, and in quoted text
// quotes and backslashes), so neither form can break or forge a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::diag {

// Appends `text` with control characters escaped (\n, \r, \t, \0, others as
// \u{1b}, \u{85}, \u{2028}); with `quotes`, also quotes and backslashes.
void append_escaped(std::string& out, std::string_view text, bool quotes);

// Appends `text` in double quotes with quotes, backslashes and control
// characters escaped (\n, \r, \t, \0, others as \u{1b}).
void append_quoted(std::string& out, std::string_view text);
std::string quoted(std::string_view text);

// Appends `text` as a JSON string: in double quotes, with quotes, backslashes,
// control characters, DEL, the C1 controls and U+2028/U+2029 escaped
// (\n, \b, ..., others as \u001b).
void append_json_string(std::string& out, std::string_view text);

std::string of(std::uint32_t value);
std::string of(std::optional<std::uint32_t> value);
std::string of(const std::vector<std::uint32_t>& values);
std::string of(std::string_view text);  // quoted

}  // namespace tarvo::diag
