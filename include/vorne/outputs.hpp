// The design's files: the primer report and the details file as texts, and
// writing any output so that it is replaced whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "vorne/design.hpp"
#include "vorne/oligos.hpp"

namespace vorne {

// The report: per primer ">primerNNNN" (numbered from 0001, at least four
// digits), its lower-case letters and its break digits, each on a line; then
// the search time in milliseconds with no line end.
std::string formatPrimerReport(const DesignResult& result);

// How the details file places each primer in its sequences: the conditions
// that rank a primer's windows by Tm range (the oligos file's), and the
// threads that do the work.
struct DetailsSettings {
    TmConditions conditions;
    int32_t threads = 1;  // 1 to 1024; fewer where the system refuses more
};

// The details file: "# key<TAB>value" notes of a thorough search first, then
// a header line and per sequence in file order its number (from 1), name,
// length, primer number (from 1, as in the report), and where the primer
// lies in the sequence: the start in the primer (from 1, as the oligos
// file's start) of the primer's best window in the oligos file's order
// that the sequence contains (as the oligos file's `matched` counts), and
// the leftmost position in the sequence (from 1) where it does; "-" in both
// when no admissible window of the primer matches the sequence. The text
// does not depend on the thread count. Throws std::bad_alloc.
std::string formatDetails(const Sequences& sequences, const DesignResult& result,
                          const DetailsSettings& settings = {});

enum class OutputResult { Written, NotOpened, NotWritten };

// Replaces the file at `path` with the text: written to a temporary beside
// it, flushed and renamed over it, so a failure leaves the old file (links,
// modes and in-place targets: below).
OutputResult writeOutputFile(const std::string& path, std::string_view text);

// Several outputs replaced together: all written first, then renamed in
// order. `failed` is the index of the one that failed (-1: none); before the
// renames no file has changed.
struct OutputText {
    std::string path;
    std::string text;
};
struct OutputsResult {
    int failed = -1;
    OutputResult result = OutputResult::Written;
};
OutputsResult writeOutputsTogether(const std::vector<OutputText>& outputs);

// How outputs are written, step by step (a stream of text such as the
// oligos table goes through these):
//
// A regular file (or a path where none exists yet) is written to a temporary
// file in the same folder, flushed to disk and renamed over the target only
// when the caller commits it; until then the old file is untouched, and a run
// killed at any moment leaves either the old file or the new one. Symbolic
// links are followed: the file they lead to is replaced, the link stays.
// Two kinds of target are written in place instead, as a plain open for
// writing would: a target that is no regular file (a FIFO, a device, a path
// under /dev or /proc such as /dev/stdout), and an existing writable file in
// a folder where no temporary can be created. An in-place regular file is
// held in memory and written over the old content at commit, so a failure
// before the commit still leaves it as it was.

struct PendingOutput {
    std::string targetPath;     // the file to replace: the given path, links followed
    std::string temporaryPath;  // empty when written in place
    int descriptor = -1;
    bool inPlace = false;
    bool heldInMemory = false;  // in-place regular file: bytes wait in `held`
    std::string held;
    bool failed = false;        // a write failed; finishing reports NotWritten
    bool keepMode = false;      // the target existed: its permission bits carry over
    mode_t mode = 0;
};

// The given path with every symbolic link along its last component followed
// (at most 40), relative link targets taken from the link's folder. A path
// that is no link comes back unchanged.
std::string followLinks(const std::string& path);

// Whether an output could be written at this path, touching no file: an
// existing target must be a writable non-folder; a new one needs an existing
// folder that may be written. Returns Written when it could, else NotOpened.
OutputResult checkOutputPath(const std::string& path);

// True when the two paths name the same file: the same device and inode where
// both exist, the same resolved path where neither does. Files that are not
// regular (devices, FIFOs) never count: two outputs may both go to
// /dev/stdout.
bool sameRegularFile(const std::string& a, const std::string& b);

// Opens the output: creates its temporary (or opens the target in place).
// NotOpened when neither can be done; nothing exists then to discard.
OutputResult beginOutput(const std::string& path, PendingOutput& output);

// Appends bytes. A failure is remembered and reported by finishOutput.
void appendOutput(PendingOutput& output, std::string_view text);

// Flushes the bytes to disk and closes the temporary; an in-place target is
// only checked. NotWritten when any write, the flush or the close failed.
OutputResult finishOutput(PendingOutput& output);

// Renames the finished temporary over the target, with the old file's
// permission bits (or writes an in-place file's held bytes). NotWritten when
// that fails; the temporary is then removed and the target keeps its content.
OutputResult commitOutput(PendingOutput& output);

// Closes and removes the temporary; the target stays as it was. Safe to call
// more than once and after a commit.
void discardOutput(PendingOutput& output);

// finishOutput, then commitOutput when that succeeded; the temporary is
// removed either way.
OutputResult finishAndCommitOutput(PendingOutput& output);


}  // namespace vorne
