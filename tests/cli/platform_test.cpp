#include "cli/platform.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

namespace vorne {
namespace {

// While the search runs, the first stop signal only asks it to stop; a second
// ends the process as an unhandled signal does.
TEST(PlatformDeathTest, SecondSignalDuringTheSearchEndsTheProcess) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                static StopSignals signals;
                catchStopSignals(signals);
                raise(number);
                if (!signals.stop.load() || signals.firstSignal.load() != number) std::exit(3);
                raise(SIGINT);
                std::exit(4);
            },
            ::testing::KilledBySignal(SIGINT), "")
            << number;
    }
}

// Once the outputs are being written no signal ends the process: each one
// asks to skip what has not begun, and the first one's number is kept.
TEST(PlatformDeathTest, SignalsWhileWritingOnlySkipTheRest) {
    EXPECT_EXIT(
        {
            static StopSignals signals;
            catchStopSignals(signals);
            raise(SIGTERM);
            signals.outputs.store(true);
            if (signals.skipRest.load()) std::exit(3);
            raise(SIGINT);
            raise(SIGHUP);
            if (!signals.skipRest.load() || signals.firstSignal.load() != SIGTERM) std::exit(4);
            releaseStopSignals();
            std::exit(5);
        },
        ::testing::ExitedWithCode(5), "");
}

}  // namespace
}  // namespace vorne
