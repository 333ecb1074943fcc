// Every message vorne-check shows. Exit statuses as for vorne: 0 success,
// 1 input, output and memory failures, 2 command-line failures, 128 plus the
// signal's number when a signal stopped the check.
#pragma once

namespace vorne {

inline constexpr const char* CHECK_VERSION_TEXT = "vorne-check 0.1.0";

inline constexpr const char* TITLE_CHECK_COMMAND_LINE = "VORNE-CHECK Command line";
inline constexpr const char* TITLE_CHECK_PRIMERS = "VORNE-CHECK Primer file";
inline constexpr const char* TITLE_CHECK_SEQUENCES = "VORNE-CHECK Sequence file";
inline constexpr const char* TITLE_CHECK_OUTPUT = "VORNE-CHECK Output file";
inline constexpr const char* TITLE_CHECK_MEMORY = "VORNE-CHECK Insufficient memory";
inline constexpr const char* TITLE_CHECK_THREADS = "VORNE-CHECK Fewer threads";
inline constexpr const char* TITLE_CHECK_STOPPED = "VORNE-CHECK Stopped";
inline constexpr const char* TITLE_CHECK_INTERNAL = "VORNE-CHECK Internal error";

inline constexpr const char* MSG_CHECK_USAGE =
    "Use vorne-check [OPTIONS] PRIMERS SEQUENCES OUTPUT (see vorne-check --help)";

// Primer file problems: "Line N of PATH: ...".
inline constexpr const char* MSG_PRIMERS_NOT_READ = "Cannot read the primer file %s";
inline constexpr const char* MSG_PRIMERS_UNKNOWN =
    "is neither a primer BED line (7 columns), a pair line (name, forward, reverse) nor a FASTA header";
inline constexpr const char* MSG_PRIMERS_BED_COLUMNS =
    "has %s columns; a primer BED line has 7: chrom, start, end, name, pool, strand, sequence";
inline constexpr const char* MSG_PRIMERS_TABLE_COLUMNS = "has %s columns; a pair line has 3: name, forward, reverse";
inline constexpr const char* MSG_PRIMERS_COORDINATE = "start and end must be whole numbers, end not below start";
inline constexpr const char* MSG_PRIMERS_BED_NAME = "the name '%s' has no _LEFT or _RIGHT";
inline constexpr const char* MSG_PRIMERS_NO_NAME = "a header without a name";
inline constexpr const char* MSG_PRIMERS_STRAND = "strand '%s' does not fit the name (_LEFT primers are +, _RIGHT -)";
inline constexpr const char* MSG_PRIMERS_LETTER = "'%s' is no IUPAC nucleotide letter";
inline constexpr const char* MSG_PRIMERS_EMPTY = "primer %s has no letters";
inline constexpr const char* MSG_PRIMERS_TOO_LONG = "primer %s is longer than %d letters";
inline constexpr const char* MSG_PRIMERS_DUPLICATE = "the name %s was already given in line %s";
inline constexpr const char* MSG_PRIMERS_UNPAIRED = "there is no %s primer for this amplicon";
inline constexpr const char* MSG_PRIMERS_NONE = "No primers in %s";

inline constexpr const char* MSG_SEQUENCES_NOT_READ = "Cannot read the sequence file %s";
inline constexpr const char* MSG_SEQUENCES_DAMAGED = "Reading %s failed: the file is damaged or cut short";
inline constexpr const char* MSG_SEQUENCES_NOT_FASTA = "%s is no FASTA file: '%s' in line %s before the first '>'";
inline constexpr const char* MSG_SEQUENCES_CHARACTER = "'%s' in line %s of %s is no IUPAC nucleotide letter";
inline constexpr const char* MSG_SEQUENCES_NONE = "No sequences in %s";

inline constexpr const char* MSG_CHECK_NOT_OPENED = "Cannot open the %s for writing: %s";
inline constexpr const char* MSG_CHECK_NOT_WRITTEN = "Cannot write the %s: %s";
inline constexpr const char* NAME_CHECK_OUTPUT = "output file";
inline constexpr const char* NAME_CHECK_SUMMARY = "summary file";
inline constexpr const char* NAME_CHECK_DIMERS = "dimers file";
inline constexpr const char* NAME_CHECK_HTML = "HTML file";
inline constexpr const char* NAME_CHECK_PRIMERS = "primer file";
inline constexpr const char* NAME_CHECK_SEQUENCES = "sequence file";

inline constexpr const char* MSG_CHECK_MEMORY = "Cannot allocate memory for the check";
inline constexpr const char* MSG_CHECK_STOPPED = "%s before the end of the sequences; no output was written";

}  // namespace vorne
