#include "driver/platform.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

void failAndExit(std::string_view title, std::string_view text, int status) {
    showMessage(title, text);
    std::exit(status);
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void writeStatus(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

namespace {
std::atomic<bool>* interruptFlag = nullptr;

extern "C" void onInterrupt(int) {
    // Lock-free store: safe in a signal handler.
    if (interruptFlag) interruptFlag->store(true);
}
}  // namespace

void catchFirstInterrupt(std::atomic<bool>& flag) {
    interruptFlag = &flag;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // After the first delivery the default action is back: a second Ctrl-C
    // ends the process at once.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

void beep() {
    if (standardErrorIsTerminal()) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

uint32_t tickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

}  // namespace vorne
