// The oligos to order for a design: the admissible windows of every primer
// with their degeneracy, GC content and melting temperatures.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "vorne/design.hpp"

namespace vorne {

// Melting temperature conditions.
struct TmConditions {
    double monovalentMilliMolar = 50.0;  // Na+, K+
    double divalentMilliMolar = 1.5;     // Mg2+
    double dntpMilliMolar = 0.6;
    double oligoNanoMolar = 250.0;       // each oligo
};

struct OligoTableSettings {
    TmConditions conditions;
    int32_t windowsPerPrimer = 20;              // best first; 0: every admissible window
    int32_t threads = 1;
    const std::atomic<bool>* stop = nullptr;    // set: the table ends soon with Stopped
};

enum class OligoTableOutcome { Written, Stopped, EmitFailed };

// The oligos table of a result: per primer its admissible windows best
// first (lowest degeneracy, narrowest Tm range, lowest start), with
// degeneracy, GC range, Tm min/mean/max over the variants (up to 4096) and
// the sequences matched. Handed to `emit` in pieces, in order; `emit`
// returns false when its write failed. Throws std::bad_alloc.
OligoTableOutcome writeOligoTable(const Sequences& sequences, const DesignResult& result,
                                  const OligoTableSettings& settings,
                                  const std::function<bool(std::string_view)>& emit);

}  // namespace vorne
