// Runs the built vorne binary on real files and captures what it does.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace vorne_test {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.good()) ADD_FAILURE() << "cannot write " << path;
}

// A fresh folder per test under $TMPDIR (or /tmp), removed afterwards. The
// program's files live in work/; captured streams sit beside it, so that
// work/ holds exactly what the test and the program put there.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorne_e2e_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
            return;
        }
        root_ = pattern;
        fs::create_directory(work());
    }
    ~TempDir() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& root() const { return root_; }
    fs::path work() const { return root_ / "work"; }
    fs::path operator/(const std::string& name) const { return work() / name; }

    // Names of the entries of work/, sorted.
    std::set<std::string> workEntries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(work())) names.insert(entry.path().filename().string());
        return names;
    }

private:
    fs::path root_;
};

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string standardOutput;
    std::string standardError;
};

// The user "nobody": permission tests run the binary as this user when the
// tests run as root, for whom no file is unreadable or unwritable.
inline constexpr uid_t UNPRIVILEGED_ID = 65534;

// The status of a run meant for nobody that could not be made so: the user
// could not be switched, or nobody cannot reach a copy of the binary.
inline constexpr int NOT_SWITCHED_STATUS = 125;

inline bool runningAsRoot() { return geteuid() == 0; }

// A copy of the binary that nobody can run. The build folder may lie where
// nobody cannot reach it (a checkout under /root or in a mode-700 folder),
// so runs as nobody use a copy in a folder of its own under $TMPDIR or /tmp
// (folder and binary mode 0755), made once per test process and removed at
// its exit. Where no such folder works, path() is empty and problem() says
// why.
class UnprivilegedBinary {
public:
    static const UnprivilegedBinary& get() {
        static const UnprivilegedBinary copy;
        return copy;
    }
    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }

    ~UnprivilegedBinary() {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    UnprivilegedBinary(const UnprivilegedBinary&) = delete;
    UnprivilegedBinary& operator=(const UnprivilegedBinary&) = delete;

private:
    UnprivilegedBinary() {
        std::vector<std::string> bases;
        const char* tmpdir = std::getenv("TMPDIR");
        if (tmpdir && *tmpdir) bases.emplace_back(tmpdir);
        if (bases.empty() || fs::path(bases[0]) != fs::path("/tmp")) bases.emplace_back("/tmp");
        for (const std::string& base : bases) {
            std::string folder = base + "/vorne_e2e_binary_XXXXXX";
            if (mkdtemp(folder.data()) == nullptr) {
                problem_ += " cannot make a folder in " + base + ": " + std::strerror(errno) + ";";
                continue;
            }
            const fs::path binary = fs::path(folder) / "vorne";
            std::error_code error;
            fs::copy_file(VORNE_BINARY, binary, error);
            if (!error) fs::permissions(folder, fs::perms(0755), error);
            if (!error) fs::permissions(binary, fs::perms(0755), error);
            const int status = error ? -1 : statusAsNobody(binary);
            if (status == 0) {
                folder_ = folder;
                path_ = binary.string();
                return;
            }
            problem_ += status == NOT_SWITCHED_STATUS ? std::string(" cannot switch to user nobody;")
                                                       : " nobody cannot run a copy in " + base +
                                                             (error ? ": " + error.message() : std::string()) + ";";
            fs::remove_all(folder, error);
        }
    }

    // The exit status of `--version` as nobody (-1: no status).
    static int statusAsNobody(const fs::path& binary) {
        std::string program = binary.string();
        std::string option = "--version";
        char* argv[] = {program.data(), option.data(), nullptr};
        const pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir("/") != 0) _exit(126);
            if (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 || setuid(UNPRIVILEGED_ID) != 0)
                _exit(NOT_SWITCHED_STATUS);
            execv(argv[0], argv);
            _exit(127);
        }
        int raw = 0;
        while (waitpid(pid, &raw, 0) < 0) {
            if (errno != EINTR) return -1;
        }
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    fs::path folder_;
    std::string path_;
    std::string problem_;
};

// Waits for the child and reads back what it wrote.
// In a child between fork and exec (async-signal-safe calls only): standard
// input from /dev/null, output and error into the files, the work folder as
// the current one. False where any of it fails.
inline bool redirectChild(const fs::path& outPath, const fs::path& errPath, const fs::path& workDir) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return in >= 0 && out >= 0 && err >= 0 && dup2(in, 0) >= 0 && dup2(out, 1) >= 0 && dup2(err, 2) >= 0 &&
           chdir(workDir.c_str()) == 0;
}

inline RunResult collectRun(pid_t pid, const fs::path& outPath, const fs::path& errPath) {
    RunResult result;
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
            return result;
        }
    }
    if (WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw))
        result.status = 128 + WTERMSIG(raw);
    result.standardOutput = readFile(outPath);
    result.standardError = readFile(errPath);
    return result;
}

// Runs PROGRAM (a path) with ARGS in workDir, standard input from /dev/null,
// its streams to outPath and errPath.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& workDir,
                            const fs::path& outPath, const fs::path& errPath) {
    std::vector<std::string> storage{program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return RunResult{};
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until execv.
        if (!redirectChild(outPath, errPath, workDir)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return collectRun(pid, outPath, errPath);
}

// Runs the binary with each element of args as its own argument, in the
// folder workDir, standard input from /dev/null; the captured streams go to
// files in captureDir. With unprivileged set and the tests running as root,
// a copy of the binary that nobody can reach runs as nobody (the folders on
// its paths must let it through); where there is none, the result is
// NOT_SWITCHED_STATUS with the reason as its standard error, and nothing ran.
// With processLimit above 0 as well, nobody may have at most that many
// processes and threads while the binary runs (thread creation then fails as
// under a cluster's limits), and the leak checker of a sanitized binary is
// off: it needs a thread of its own at exit.
inline RunResult runBinary(const std::vector<std::string>& args, const fs::path& workDir, const fs::path& captureDir,
                           bool unprivileged = false, rlim_t processLimit = 0) {
    const bool asNobody = unprivileged && geteuid() == 0;
    if (asNobody && UnprivilegedBinary::get().path().empty()) {
        RunResult notRun;
        notRun.status = NOT_SWITCHED_STATUS;
        notRun.standardError = "no copy of the binary that nobody can run:" + UnprivilegedBinary::get().problem();
        return notRun;
    }
    const fs::path outPath = captureDir / "stdout";
    const fs::path errPath = captureDir / "stderr";
    if (!asNobody) return runProgram(VORNE_BINARY, args, workDir, outPath, errPath);
    std::vector<std::string> storage;
    storage.push_back(asNobody ? UnprivilegedBinary::get().path() : std::string(VORNE_BINARY));
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    // Made before the fork: the child may only make async-signal-safe calls.
    const bool limited = asNobody && processLimit > 0;
    const rlimit processes{processLimit, processLimit};
    std::vector<std::string> environmentStorage;
    std::vector<char*> environment;
    if (limited) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0) environmentStorage.emplace_back(*entry);
        }
        environmentStorage.emplace_back("ASAN_OPTIONS=detect_leaks=0");
        for (std::string& e : environmentStorage) environment.push_back(e.data());
        environment.push_back(nullptr);
    }

    RunResult result;
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until execv.
        if (!redirectChild(outPath, errPath, workDir)) _exit(126);
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 ||
                         (limited && setrlimit(RLIMIT_NPROC, &processes) != 0) || setuid(UNPRIVILEGED_ID) != 0))
            _exit(NOT_SWITCHED_STATUS);
        // Nobody must reach the work folder as well ($TMPDIR may lie in a
        // mode-700 folder), or a refused path would tell nothing.
        if (asNobody && access(workDir.c_str(), X_OK) != 0) {
            static const char notice[] = "user nobody cannot reach the test folder under $TMPDIR";
            (void)!write(2, notice, sizeof notice - 1);
            _exit(NOT_SWITCHED_STATUS);
        }
        if (limited)
            execve(argv[0], argv.data(), environment.data());
        else
            execv(argv[0], argv.data());
        _exit(127);
    }
    return collectRun(pid, outPath, errPath);
}

inline RunResult runBinary(const std::vector<std::string>& args, const TempDir& dir, bool unprivileged = false,
                           rlim_t processLimit = 0) {
    return runBinary(args, dir.work(), dir.root(), unprivileged, processLimit);
}

// A run of the binary that the test can signal while it works.
class RunningBinary {
public:
    RunningBinary(const std::vector<std::string>& args, const TempDir& dir) : errPath_(dir.root() / "stderr.async") {
        std::vector<std::string> storage{VORNE_BINARY};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        const std::string workDir = dir.work().string();
        pid_ = fork();
        if (pid_ == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0 || chdir(workDir.c_str()) != 0) _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (pid_ < 0) ADD_FAILURE() << "fork failed";
    }
    ~RunningBinary() {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    RunningBinary(const RunningBinary&) = delete;
    RunningBinary& operator=(const RunningBinary&) = delete;

    void signal(int number) const { kill(pid_, number); }

    // Waits for the end: the exit status, or -1 with signalNumber set.
    int wait(int& signalNumber) {
        int raw = 0;
        while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        finished_ = true;
        signalNumber = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string standardError() const { return readFile(errPath_); }

private:
    fs::path errPath_;
    pid_t pid_ = -1;
    bool finished_ = false;
};

// The report without its last line, the search time, which varies by run.
inline std::string withoutTime(const std::string& report) {
    const size_t lastLineEnd = report.rfind('\n');
    return lastLineEnd == std::string::npos ? std::string() : report.substr(0, lastLineEnd + 1);
}

}  // namespace vorne_test
