// Test seam over the shared configuration (CONFIG). Only tests include this
// header; the functions live beside CONFIG in src/lib.cpp.
#pragma once

#include <functional>

#include "lib.hpp"
#include "utils.hpp"

namespace tarvo::testing {

// Drops the shared configuration so that the next use creates it again with
// `loader` (load_config when empty), and forgets any save set below. Call it
// with no other thread touching CONFIG meanwhile.
void reset_config(std::function<Config()> loader = {});
// The save update_config uses when its caller gives none (the settings save):
// save_config again when empty.
void set_config_save(ConfigSaveFn save);
// The lock behind CONFIG, so a test can leave it marked as failed.
SharedMutex& config_lock();

}  // namespace tarvo::testing
