// The three services the run needs from the system: a message to the user,
// the end-of-run beep and a millisecond tick counter.
#pragma once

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

// Monotonic milliseconds; differences are taken in unsigned 32-bit so one
// wrap of the counter still gives the right duration.
uint32_t tickCount();

}  // namespace vorne
