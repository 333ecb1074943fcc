#include "profile/cpu_features.hpp"

namespace vorne {

bool cpuRunsAvx2() {
#if VORNE_X86_PATHS
    // Also false where the operating system does not save the AVX state.
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return runs;
#else
    return false;
#endif
}

}  // namespace vorne
