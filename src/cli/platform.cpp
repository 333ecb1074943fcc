#include "cli/platform.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vorne {

namespace {
std::FILE* messageStream = nullptr;
}

void setMessageStream(std::FILE* stream) { messageStream = stream; }

void showMessage(std::string_view title, std::string_view text) {
    std::string line;
    line.reserve(title.size() + text.size() + 3);
    line.append(title).append(": ").append(text).push_back('\n');
    // One write, so the message is not interleaved with other output.
    std::FILE* out = messageStream ? messageStream : stderr;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void writeStatus(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

namespace {

constexpr int STOP_SIGNAL_NUMBERS[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<StopSignals*> stopSignals{nullptr};

// Only lock-free atomic stores, sigaction and raise: all async-signal-safe.
extern "C" void onStopSignal(int number) {
    StopSignals* signals = stopSignals.load();
    if (!signals) return;
    if (signals->outputs.load()) {
        int none = 0;
        signals->firstSignal.compare_exchange_strong(none, number);
        signals->stop.store(true);
        signals->skipRest.store(true);
        return;
    }
    if (!signals->stop.load()) {
        signals->firstSignal.store(number);
        signals->stop.store(true);
        return;
    }
    // A second signal while searching: what an unhandled one does. The
    // signal is blocked while this handler runs and arrives once it returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    raise(number);
}

}  // namespace

void catchStopSignals(StopSignals& signals) {
    stopSignals.store(&signals);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int number : STOP_SIGNAL_NUMBERS) sigaddset(&action.sa_mask, number);
    for (int number : STOP_SIGNAL_NUMBERS) {
        // Under nohup a hang-up is ignored, and stays so.
        struct sigaction current {};
        if (number == SIGHUP && sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
}

void releaseStopSignals() {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int number : STOP_SIGNAL_NUMBERS) sigaction(number, &fallback, nullptr);
    stopSignals.store(nullptr);
}

void beep() {
    if (standardErrorIsTerminal()) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}


}  // namespace vorne
