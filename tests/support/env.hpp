// Test helper: set and remove environment variables on every platform.
#pragma once

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarvo::testing {

inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
  SetEnvironmentVariableA(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
  SetEnvironmentVariableA(name, nullptr);
#else
  ::unsetenv(name);
#endif
}

// Sets a variable for the life of the object and then removes it, however
// the test ends: a failed assertion returns early, and a variable left set
// would change every test after it in the same program.
class EnvOverride {
 public:
  EnvOverride(const char* name, const std::string& value) : name_(name) { set_env(name, value); }
  ~EnvOverride() { unset_env(name_); }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  const char* name_;
};

}  // namespace tarvo::testing
