// Test support under Wine: the user profile's configuration file. The fixture
// keeps whatever config.json the profile holds and puts it back afterwards.
#pragma once

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tarvo::testing {

// Binary mode keeps the bytes exact for writing back. An empty file gives an empty string, not
// nullopt, which means the file could not be opened.
inline std::optional<std::string> slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::filesystem::path local_app_data() {
  PWSTR raw = nullptr;
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw), S_OK);
  std::filesystem::path p = raw != nullptr ? std::filesystem::path(raw) : std::filesystem::path();
  // The caller has to free this buffer even when the call fails; freeing null does nothing.
  CoTaskMemFree(raw);
  return p;
}

class UserConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = local_app_data() / "tarvo_rozu";
    file_ = dir_ / "config.json";
    tmp_ = dir_ / "config.json.tmp";
    original_ = slurp(file_);
  }
  void TearDown() override {
    // A read-only file left by a test could be neither rewritten nor deleted below.
    SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(tmp_.c_str());
    // A config.json that was empty before is restored as empty; one that was not there is removed
    // again.
    if (original_) {
      std::ofstream(file_, std::ios::binary | std::ios::trunc) << *original_;
    } else {
      DeleteFileW(file_.c_str());
    }
  }
  std::filesystem::path dir_, file_, tmp_;
  std::optional<std::string> original_;
};

}  // namespace tarvo::testing
