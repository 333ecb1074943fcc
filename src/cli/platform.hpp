// The services the command-line client needs from the system: a message to
// the user, the end-of-run beep, the status line and the stop signals.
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

// A BEL on standard error, only when standard error is a terminal.
void beep();

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// Writes text to standard error as it stands (no title, no line end).
void writeStatus(std::string_view text);

// What the signals that end a run (SIGINT, SIGTERM, SIGHUP) have asked for.
// The handler only stores into these lock-free atomics.
struct StopSignals {
    std::atomic<bool> stop{false};       // the search is to stop and write what it has
    std::atomic<int> firstSignal{0};     // the number of the first such signal, 0 for none
    std::atomic<bool> outputs{false};    // the search is over; outputs are being written
    std::atomic<bool> skipRest{false};   // a signal came while writing: skip the outputs not yet begun
};

// From now on the first SIGINT, SIGTERM or SIGHUP sets `stop` and records
// its number. A further one during the search ends the process at once, as
// an unhandled signal does; once `outputs` is set, any of them only sets
// `skipRest`, so that what is being written is never cut.
void catchStopSignals(StopSignals& signals);

// The default actions again; `signals` is no longer touched.
void releaseStopSignals();


}  // namespace vorne
