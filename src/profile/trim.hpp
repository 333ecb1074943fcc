// Trimming of a primer profile to its admissible primer windows.
#pragma once

#include <cstdint>

#include "codes/base_codes.hpp"

namespace vorne {

// An admissible window is primerLengthParam consecutive positions with no break
// flag after its first position and a summed degeneracy (bits, added from its
// first position on) not above limitBits. Deletes in place every position
// that lies in no admissible window; a surviving position whose predecessor
// was deleted gets break flag 1. length may become 0.
void trimToPrimerWindows(BaseMask* residues, int32_t* breaks, int32_t& length, int32_t primerLengthParam,
                         double limitBits);

// Whether positions start .. start+primerLengthParam-1 form an admissible window:
// the same test trimming applies. The caller keeps the window inside the
// profile.
bool isAdmissibleWindow(const BaseMask* residues, const uint8_t* breaks, int32_t start, int32_t primerLengthParam,
                        double limitBits);

}  // namespace vorne
