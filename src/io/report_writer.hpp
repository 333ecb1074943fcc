// The primer report's text: declared in the public header vorne/outputs.hpp.
#pragma once

#include "vorne/outputs.hpp"
