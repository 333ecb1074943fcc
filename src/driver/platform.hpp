// The three services the run needs from the system: a message to the user,
// the end-of-run beep and a millisecond tick counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace vorne {

// One message on standard error: "TITLE: TEXT" and a line end.
void showMessage(std::string_view title, std::string_view text);

// Where messages go instead of standard error (nullptr: standard error again);
// lets an embedding program or a test harness collect them.
void setMessageStream(std::FILE* stream);

// Shows the message and ends the process with the given status.
[[noreturn]] void failAndExit(std::string_view title, std::string_view text, int status);

// A BEL on standard error, only when standard error is a terminal.
void beep();

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// Writes text to standard error as it stands (no title, no line end).
void writeStatus(std::string_view text);

// From now on the first Ctrl-C (SIGINT) sets the flag and the second ends
// the process at once, as an unhandled Ctrl-C does.
void catchFirstInterrupt(std::atomic<bool>& flag);

// Monotonic milliseconds; differences are taken in unsigned 32-bit so one
// wrap of the counter still gives the right duration.
uint32_t tickCount();

}  // namespace vorne
