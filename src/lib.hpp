// The shared configuration state (CONFIG) with its two accessors. The error
// kinds (error.hpp) and the configuration record (models/config.hpp) sit below
// it; this header only adds the process-wide copy.
#pragma once

#include "error.hpp"
#include "models/config.hpp"

namespace tarvo {

// ------------------------------------------------------------------ CONFIG
// The process-wide configuration: created once, on first use, by load_config;
// behind a blocking read/write lock held only for a copy or a swap.

// A complete, independent copy of the current configuration.
Config read_config();
// Installs `config` as the current configuration and returns the previous one.
// Does not write the file (see save_config).
Config replace_config(Config config);

}  // namespace tarvo
