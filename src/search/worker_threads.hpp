// What the search's two kinds of worker threads share: how they are started
// and how they wait a moment while polling.
#pragma once

#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "profile/cpu_features.hpp"

namespace vorne {

// About a millisecond of polling before an idle worker sleeps: work comes
// again within that time while the search is busy, and a sleeping worker
// takes tens of microseconds to wake.
inline constexpr int SPINS_BEFORE_SLEEP = 20000;

// One polling step.
inline void pauseWhilePolling() {
#if VORNE_X86_PATHS
    __builtin_ia32_pause();
#endif
}

// Starts threads - 1 workers, work(1) .. work(threads - 1), or as many as the
// system lets it start; never throws for a thread that could not be created.
template <typename Work>
void startWorkers(std::vector<std::thread>& workers, int32_t threads, Work work) {
    for (int32_t t = 1; t < threads; ++t) {
        try {
            workers.emplace_back([work, t] { work(t); });
        } catch (const std::system_error&) {
            break;  // a process or memory limit: go on with the threads there are
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

}  // namespace vorne
