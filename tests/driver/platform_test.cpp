#include "driver/platform.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>

namespace vorne {
namespace {

// The first Ctrl-C only sets the flag; the second ends the process as an
// unhandled Ctrl-C does.
TEST(PlatformDeathTest, SecondInterruptEndsTheProcess) {
    EXPECT_EXIT(
        {
            std::atomic<bool> interrupted{false};
            catchFirstInterrupt(interrupted);
            raise(SIGINT);
            if (!interrupted.load()) std::exit(3);
            raise(SIGINT);
            std::exit(4);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace vorne
