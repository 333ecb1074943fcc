// The vorne-check program: options, the primer set, the check, the outputs.
#pragma once

#include "cli/check_options.hpp"

namespace vorne {

// The whole program; returns its exit status.
int runCheckProgram(int argc, const char* const* argv);

}  // namespace vorne
