#include "io/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>


namespace vorne {

namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Paths of the system's own special files, written in place whatever they
// resolve to: /dev/stdout may lead to a regular file that the caller holds
// open, which a rename would take from under it.
bool isSystemPath(const std::string& path) { return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0; }

bool writeAll(int descriptor, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool closeChecked(int& descriptor) {
    const int d = descriptor;
    descriptor = -1;
    // Linux releases the descriptor even when close reports EINTR.
    return d < 0 || ::close(d) == 0 || errno == EINTR;
}

// A new, exclusive file beside the target: ".NAME.vorne-PID-N".
int createTemporary(const std::string& target, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = folderOf(target) + "/." + nameOf(target) + ".vorne-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = stem + std::to_string(counter.fetch_add(1));
        const int descriptor = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            if (descriptor < 0) temporaryPath.clear();
            return descriptor;
        }
    }
    temporaryPath.clear();
    return -1;
}

// The resolved path of a file that may not exist: its folder made canonical
// as far as it exists.
std::string resolvedPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(followLinks(path), error), error);
    return error ? followLinks(path) : resolved.lexically_normal().string();
}

void syncFolder(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);  // durability only: the rename itself has happened
    ::close(descriptor);
}

}  // namespace

std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int step = 0; step < MAX_LINKS_FOLLOWED; ++step) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size()) return current;
        target.resize(static_cast<size_t>(length));
        current = target.front() == '/' ? target : folderOf(current) + "/" + target;
    }
    return current;
}

OutputResult checkOutputPath(const std::string& path) {
    const std::string target = followLinks(path);
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0)
        return !S_ISDIR(info.st_mode) && ::access(target.c_str(), W_OK) == 0 ? OutputResult::Written
                                                                              : OutputResult::NotOpened;
    const std::string folder = folderOf(target);
    if (errno != ENOENT || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        ::access(folder.c_str(), W_OK | X_OK) != 0)
        return OutputResult::NotOpened;
    return OutputResult::Written;
}

bool sameRegularFile(const std::string& a, const std::string& b) {
    struct stat infoA {};
    struct stat infoB {};
    const bool existsA = ::stat(a.c_str(), &infoA) == 0;
    const bool existsB = ::stat(b.c_str(), &infoB) == 0;
    if (existsA && existsB)
        return S_ISREG(infoA.st_mode) && infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    if (existsA || existsB) return false;
    return resolvedPath(a) == resolvedPath(b);
}

OutputResult beginOutput(const std::string& path, PendingOutput& output) {
    output = PendingOutput{};
    output.targetPath = followLinks(path);
    const std::string& target = output.targetPath;
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) return OutputResult::NotOpened;

    if (isSystemPath(path) || isSystemPath(target) || (exists && !S_ISREG(info.st_mode))) {
        output.inPlace = true;
        output.descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return output.descriptor >= 0 ? OutputResult::Written : OutputResult::NotOpened;
    }
    // A file the user may not write is refused, as opening it would be,
    // although its folder would let a rename replace it.
    if (exists && ::access(target.c_str(), W_OK) != 0) return OutputResult::NotOpened;
    if (exists) {
        output.keepMode = true;
        output.mode = info.st_mode & 07777;
    }
    output.descriptor = createTemporary(target, output.temporaryPath);
    if (output.descriptor >= 0) return OutputResult::Written;
    if (!exists) return OutputResult::NotOpened;

    // No temporary in this folder: the writable file itself, replaced at the
    // commit.
    output.inPlace = true;
    output.heldInMemory = true;
    output.descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    return output.descriptor >= 0 ? OutputResult::Written : OutputResult::NotOpened;
}

void appendOutput(PendingOutput& output, std::string_view text) {
    if (output.failed) return;
    if (output.heldInMemory) {
        output.held.append(text);
        return;
    }
    if (output.descriptor < 0 || !writeAll(output.descriptor, text)) output.failed = true;
}

OutputResult finishOutput(PendingOutput& output) {
    if (output.heldInMemory) return output.failed ? OutputResult::NotWritten : OutputResult::Written;
    bool written = !output.failed && output.descriptor >= 0;
    if (written && !output.inPlace) {
        if (output.keepMode) written = ::fchmod(output.descriptor, output.mode) == 0;
        written = written && ::fsync(output.descriptor) == 0;
    }
    written = closeChecked(output.descriptor) && written;
    if (!written) output.failed = true;
    return written ? OutputResult::Written : OutputResult::NotWritten;
}

OutputResult commitOutput(PendingOutput& output) {
    if (output.failed) return OutputResult::NotWritten;
    if (output.heldInMemory) {
        bool written = ::ftruncate(output.descriptor, 0) == 0 && writeAll(output.descriptor, output.held);
        written = written && ::fsync(output.descriptor) == 0;
        written = closeChecked(output.descriptor) && written;
        std::string().swap(output.held);
        output.heldInMemory = false;
        if (!written) output.failed = true;
        return written ? OutputResult::Written : OutputResult::NotWritten;
    }
    if (output.inPlace) return OutputResult::Written;
    if (::rename(output.temporaryPath.c_str(), output.targetPath.c_str()) != 0) {
        output.failed = true;
        discardOutput(output);
        return OutputResult::NotWritten;
    }
    output.temporaryPath.clear();
    syncFolder(folderOf(output.targetPath));
    return OutputResult::Written;
}

void discardOutput(PendingOutput& output) {
    closeChecked(output.descriptor);
    if (!output.temporaryPath.empty()) {
        ::unlink(output.temporaryPath.c_str());
        output.temporaryPath.clear();
    }
    std::string().swap(output.held);
    output.heldInMemory = false;
}

OutputResult finishAndCommitOutput(PendingOutput& output) {
    OutputResult result = finishOutput(output);
    if (result == OutputResult::Written) result = commitOutput(output);
    discardOutput(output);
    return result;
}

OutputResult writeOutputFile(const std::string& path, std::string_view text) {
    PendingOutput output;
    const OutputResult opened = beginOutput(path, output);
    if (opened != OutputResult::Written) return opened;
    appendOutput(output, text);
    return finishAndCommitOutput(output);
}

OutputsResult writeOutputsTogether(const std::vector<OutputText>& outputs) {
    std::vector<PendingOutput> pending(outputs.size());
    OutputsResult outcome;
    auto fail = [&](size_t index, OutputResult result) {
        for (PendingOutput& output : pending) discardOutput(output);
        outcome.failed = static_cast<int>(index);
        outcome.result = result;
        return outcome;
    };
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputResult opened = beginOutput(outputs[i].path, pending[i]);
        if (opened != OutputResult::Written) return fail(i, opened);
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        appendOutput(pending[i], outputs[i].text);
        const OutputResult finished = finishOutput(pending[i]);
        if (finished != OutputResult::Written) return fail(i, finished);
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputResult committed = commitOutput(pending[i]);
        if (committed != OutputResult::Written) return fail(i, committed);
    }
    return outcome;
}

}  // namespace vorne
