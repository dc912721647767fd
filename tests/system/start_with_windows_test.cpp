// The Run value's text: what the program writes, and which program a value
// written by anyone starts.
#include "system/start_with_windows.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Writing and reading must agree: the path contains spaces, so the value wraps it in quotes, and
// run_value_program has to take them off again to return the same path.
TEST(StartWithWindows, TheValueQuotesThePathAndReadsBackAsIt) {
  const std::wstring path = L"C:\\Program Files\\Tarvo Zozu\\tarvo_rozu.exe";
  const std::wstring value = run_value_for(path);
  EXPECT_EQ(value, L"\"C:\\Program Files\\Tarvo Zozu\\tarvo_rozu.exe\"");
  EXPECT_EQ(run_value_program(value), path);
}

// Covers values in other forms. After an opening quote the program runs to the closing one,
// dropping arguments, or to the end if none follows; without quotes, the spaces and tabs around it
// are trimmed.
TEST(StartWithWindows, TheProgramOfAValueWrittenElsewhere) {
  struct Case {
    const char* what;
    std::wstring_view value;
    std::wstring_view program;
  };
  const Case cases[] = {
      {"quoted, with arguments", L"\"C:\\A B\\t.exe\" --min", L"C:\\A B\\t.exe"},
      {"spaces around", L"  \"C:\\t.exe\"  ", L"C:\\t.exe"},
      {"not quoted", L"C:\\t.exe", L"C:\\t.exe"},
      {"not quoted, spaces around", L" C:\\t.exe\t", L"C:\\t.exe"},
      {"no closing quote", L"\"C:\\A B\\t.exe", L"C:\\A B\\t.exe"},
      {"empty", L"", L""},
      {"only quotes", L"\"\"", L""},
      {"only spaces", L"   ", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(run_value_program(c.value), c.program) << c.what;
}

}  // namespace
}  // namespace tarvo
