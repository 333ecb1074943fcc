// Every message the program shows, with the exit status that follows it.
// The texts are the program's own and are kept exactly, typos included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorne {

inline constexpr int EXIT_SUCCESS_STATUS = 0;
inline constexpr int EXIT_RUN_FAILURE = 1;   // input, format, letter, output, memory
inline constexpr int EXIT_USAGE_FAILURE = 2; // command line and parameters
inline constexpr int EXIT_INTERRUPTED = 130;  // Ctrl-C, after the report of what was found
inline constexpr int EXIT_SIGNAL_BASE = 128;  // plus the signal's number: SIGTERM 143, SIGHUP 129

inline constexpr const char* TITLE_COMMAND_LINE = "VORNE Command Line Unsuitable";
inline constexpr const char* TITLE_PARAMETER = "VORNE Unsuitable input parameter";
inline constexpr const char* TITLE_INPUT_FORMAT = "VORNE Unsuitable input file format";
inline constexpr const char* TITLE_MEMORY = "VORNE Insufficient memory";
inline constexpr const char* TITLE_CUT_SHORT = "VORNE Search cut short";
inline constexpr const char* TITLE_THOROUGH = "VORNE Thorough search";
inline constexpr const char* TITLE_THREADS = "VORNE Fewer threads";
inline constexpr const char* TITLE_OLIGOS_SKIPPED = "VORNE Oligos file skipped";
inline constexpr const char* TITLE_POOLS = "VORNE Pools";
inline constexpr const char* TITLE_INTERNAL = "VORNE Internal error";

// "\n\r": line feed then carriage return, in that order.
inline constexpr const char* MSG_USAGE =
    "Use the following command line format:\n\r"
    "VORNE.EXE [input_file] [l_min] [d_max] [output_file]";
inline constexpr const char* MSG_PRIMER_LENGTH = "Negative or zero primer length";
inline constexpr const char* MSG_DEGENERACY = "Negative or zero maximum degeneracy";

inline constexpr const char* MSG_INPUT_NOT_FOUND = "Cannot find the specified input file";
inline constexpr const char* MSG_TOO_MANY_SEQUENCES =
    "Number of sequences is larger than maximum allowed number (%i)";
inline constexpr const char* MSG_SEQUENCE_TOO_LONG =
    "Some sequences are longer than maximum allowed length (%i)";
inline constexpr const char* MSG_SEQUENCE_TOO_SHORT =
    "Some sequences are shorter than the requested primer length";
inline constexpr const char* MSG_NO_SEQUENCES = "No sequences found in the input file";

// Followed by the offending character and a closing quote.
inline constexpr const char* MSG_UNRECOGNISED_CHARACTER_PREFIX =
    "Unrecognied character in input string: '";

inline constexpr const char* MSG_OUTPUT_NOT_OPENED = "Cannot open the output file for writing";
inline constexpr const char* MSG_OUTPUT_NOT_WRITTEN = "Cannot write the output file";

inline constexpr const char* MSG_DETAILS_NOT_OPENED = "Cannot open the details file for writing";
inline constexpr const char* MSG_DETAILS_NOT_WRITTEN = "Cannot write the details file";
inline constexpr const char* MSG_PAIRS_NOT_OPENED = "Cannot open the pairs file for writing";
inline constexpr const char* MSG_PAIRS_NOT_WRITTEN = "Cannot write the pairs file";
inline constexpr const char* MSG_BED_NOT_OPENED = "Cannot open the primer BED file for writing";
inline constexpr const char* MSG_BED_NOT_WRITTEN = "Cannot write the primer BED file";
inline constexpr const char* MSG_REFERENCE_NOT_OPENED = "Cannot open the reference file for writing";
inline constexpr const char* MSG_REFERENCE_NOT_WRITTEN = "Cannot write the reference file";
inline constexpr const char* MSG_DIMERS_NOT_OPENED = "Cannot open the dimers file for writing";
inline constexpr const char* MSG_DIMERS_NOT_WRITTEN = "Cannot write the dimers file";
inline constexpr const char* MSG_HTML_NOT_OPENED = "Cannot open the HTML file for writing";
inline constexpr const char* MSG_HTML_NOT_WRITTEN = "Cannot write the HTML file";
inline constexpr const char* MSG_OLIGOS_NOT_OPENED = "Cannot open the oligos file for writing";
inline constexpr const char* MSG_OLIGOS_NOT_WRITTEN = "Cannot write the oligos file";

// Followed by "(N primers for M sequences)".
inline constexpr const char* MSG_TIME_BUDGET_SPENT =
    "Time budget of %s s spent; the report holds the best primer set found so far ";
inline constexpr const char* MSG_INTERRUPTED = "Interrupted; the report holds the best primer set found so far ";
inline constexpr const char* MSG_TERMINATED = "Terminated; the report holds the best primer set found so far ";
inline constexpr const char* MSG_HUNG_UP = "Hung up; the report holds the best primer set found so far ";

// "N primers for M sequences", then the depth-first search's primers, the
// lower bound (a number, or "not computed"), "proven optimal" or "not proven
// optimal", restarts, seed, seconds.
inline constexpr const char* MSG_THOROUGH_SUMMARY =
    "%s (depth-first search: %d); lower bound %s, %s; %s restarts, seed %s, %s s";
inline constexpr const char* TEXT_PROVEN_OPTIMAL = "proven optimal";
inline constexpr const char* TEXT_NOT_PROVEN_OPTIMAL = "not proven optimal";
inline constexpr const char* TEXT_BOUND_NOT_COMPUTED = "not computed";

// Started, asked for, started.
inline constexpr const char* MSG_FEWER_THREADS =
    "Only %d of the %d threads asked for could be started; the run goes on with %d";

// Two of the run's paths name one file: "The output file and the input file
// are the same file: PATH".
inline constexpr const char* MSG_SAME_FILE = "The %s and the %s are the same file: %s";
inline constexpr const char* NAME_INPUT_FILE = "input file";
inline constexpr const char* NAME_OUTPUT_FILE = "output file";
inline constexpr const char* NAME_DETAILS_FILE = "details file";
inline constexpr const char* NAME_OLIGOS_FILE = "oligos file";
inline constexpr const char* NAME_PAIRS_FILE = "pairs file";
inline constexpr const char* NAME_BED_FILE = "primer BED file";
inline constexpr const char* NAME_REFERENCE_FILE = "reference file";
inline constexpr const char* NAME_DIMERS_FILE = "dimers file";
inline constexpr const char* NAME_HTML_FILE = "HTML file";

inline constexpr const char* MSG_OLIGOS_SKIPPED =
    "Interrupted while the oligos were computed; the report is written, the oligos file is left as it was";

inline constexpr const char* MSG_SEQUENCE_MEMORY = "Cannot allocate memory for the sequences";
inline constexpr const char* MSG_SEARCH_MEMORY = "Cannot allocate memory for the search";
inline constexpr const char* MSG_OUTPUT_MEMORY = "Cannot allocate memory for the output files";
inline constexpr const char* MSG_OLIGOS_MEMORY = "Cannot allocate memory for the oligos file";
inline constexpr const char* MSG_MEMORY = "Cannot allocate memory";

// The text of the letter message: the character as the outcome gives it,
// a printable one as itself and any other byte as \xHH.
std::string unrecognisedCharacterText(uint8_t character);

struct ReadOutcome;

// The title and text of a failed read.
struct Message {
    const char* title;
    std::string text;
};
Message readFailureMessage(const ReadOutcome& outcome);

// A file of a run by its role ("output file") and path.
struct NamedPath {
    const char* name;
    std::string path;
};

// An output that names the input or another output would destroy it: the
// message for the first pair of the list that are the same file ("The
// output file and the input file are the same file: PATH"), or an empty text.
std::string sameFileText(const std::vector<NamedPath>& files);

}  // namespace vorne
