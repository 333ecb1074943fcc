// Fuzz target: a whole run on a small input. Byte 0 picks l_min, byte 1
// picks d_max (its low four bits) and, with its top bit, the thorough search
// (three restarts, one thread); the rest is the sequence file (a few short
// sequences). Every outcome must be a well-formed report or exactly one
// documented message; a thorough run also says it found no more primers
// than the depth-first search, and no fewer than its lower bound.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>

#include "cli/platform.hpp"
#include "cli/run.hpp"

namespace {

constexpr size_t MAX_FILE = 420;       // keeps the search small: a few sequences
constexpr int MAX_HEADERS = 6;

std::string readAll(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    return text;
}

void reset(int fd) {
    if (ftruncate(fd, 0) != 0) std::abort();
    lseek(fd, 0, SEEK_SET);
}

bool isDocumentedMessage(std::string_view message) {
    static constexpr std::array<std::string_view, 9> fixed = {
        "VORNE Unsuitable input parameter: Negative or zero primer length\n",
        "VORNE Unsuitable input parameter: Negative or zero maximum degeneracy\n",
        "VORNE Command Line Unsuitable: Cannot find the specified input file\n",
        "VORNE Unsuitable input file format: Number of sequences is larger than maximum allowed number (10000)\n",
        "VORNE Unsuitable input file format: Some sequences are longer than maximum allowed length (2000)\n",
        "VORNE Unsuitable input file format: Some sequences are shorter than the requested primer length\n",
        "VORNE Unsuitable input file format: No sequences found in the input file\n",
        "VORNE Unsuitable input file format: Cannot open the output file for writing\n",
        "VORNE Unsuitable input file format: Cannot write the output file\n",
    };
    for (std::string_view text : fixed)
        if (message == text) return true;
    constexpr std::string_view letter = "VORNE Unsuitable input file format: Unrecognied character in input string: '";
    if (message.substr(0, letter.size()) != letter) return false;
    std::string_view rest = message.substr(letter.size());
    // One printable character, or \xHH for any other byte.
    return (rest.size() == 3 && rest[0] >= 0x20 && rest[0] < 0x7f && rest.substr(1) == "'\n") ||
           (rest.size() == 6 && rest.substr(0, 2) == "\\x" && rest.substr(4) == "'\n");
}

// Three lines per primer, IUPAC letters, one 0/1 digit per letter, then the
// time in digits with no line end.
bool isWellFormedReport(const std::string& report, int sequences) {
    size_t pos = 0;
    int primers = 0;
    for (;;) {
        size_t end = report.find('\n', pos);
        if (end == std::string::npos) break;
        char header[32];
        std::snprintf(header, sizeof header, ">primer%4.4i", primers + 1);
        if (report.compare(pos, end - pos, header) != 0) return false;
        size_t lettersEnd = report.find('\n', end + 1);
        if (lettersEnd == std::string::npos) return false;
        size_t breaksEnd = report.find('\n', lettersEnd + 1);
        if (breaksEnd == std::string::npos) return false;
        const std::string letters = report.substr(end + 1, lettersEnd - end - 1);
        const std::string breaks = report.substr(lettersEnd + 1, breaksEnd - lettersEnd - 1);
        if (letters.empty() || letters.find_first_not_of("tcagrymkswhbvdn") != std::string::npos) return false;
        if (breaks.size() != letters.size() || breaks.find_first_not_of("01") != std::string::npos) return false;
        ++primers;
        pos = breaksEnd + 1;
    }
    const std::string time = report.substr(pos);
    return primers >= 1 && primers <= sequences && !time.empty() &&
           time.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2 || size - 2 > MAX_FILE) return -1;
    int headers = 0;
    for (size_t i = 2; i < size; ++i) headers += bytes[i] == '>';
    if (headers > MAX_HEADERS) return -1;

    static int inputFd = memfd_create("vorne-fuzz-input", 0);
    static std::FILE* messages = [] {
        std::FILE* stream = tmpfile();
        vorne::setMessageStream(stream);
        return stream;
    }();
    static int errorFd = messages ? fileno(messages) : -1;
    static const std::string outputPath = "/tmp/vorne-fuzz-report-" + std::to_string(getpid());
    if (inputFd < 0 || errorFd < 0) std::abort();

    reset(inputFd);
    if (write(inputFd, bytes + 2, size - 2) != static_cast<ssize_t>(size - 2)) std::abort();
    reset(errorFd);
    std::rewind(messages);
    unlink(outputPath.c_str());

    static constexpr int32_t degeneracies[16] = {1, 2, 3, 4, 6, 8, 12, 16, 64, 256, 1024, 4096, 65536, 0, -5, 2147483647};
    const int lMin = static_cast<int8_t>(bytes[0]) % 40;  // also 0 and negative
    const int32_t dMax = degeneracies[bytes[1] % 16];
    const std::string text = "/proc/self/fd/" + std::to_string(inputFd) + " " + std::to_string(lMin) + " " +
                             std::to_string(dMax) + " " + outputPath;

    vorne::RunOptions options;
    const bool thorough = (bytes[1] & 0x80) != 0;
    if (thorough) {
        options.thorough = true;
        options.restarts = 3;
    }
    const int status = vorne::runVorne(text, options);
    const std::string message = readAll(errorFd);
    if (status == 0) {
        if (thorough) {
            static const std::regex summary(
                "VORNE Thorough search: ([0-9]+) primers? for ([0-9]+) sequences? \\(depth-first search: "
                "([0-9]+)\\); lower bound ([0-9]+), (not )?proven optimal; [0-9]+ restarts, seed 1, [0-9.]+ s\n");
            std::smatch parts;
            if (!std::regex_match(message, parts, summary)) std::abort();
            const int primers = std::stoi(parts[1]);
            const int sequences = std::stoi(parts[2]);
            const int depthFirst = std::stoi(parts[3]);
            const int bound = std::stoi(parts[4]);
            // One is singular, every other count plural.
            if ((message.find(" primer for ") != std::string::npos) != (primers == 1) ||
                (message.find(" sequence (") != std::string::npos) != (sequences == 1))
                std::abort();
            if (primers > depthFirst || primers < bound || bound < 1 || sequences > headers) std::abort();
            const bool proven = message.find("not proven optimal") == std::string::npos;
            if (proven != (primers == bound)) std::abort();
        } else if (!message.empty()) {
            std::abort();
        }
        FILE* report = std::fopen(outputPath.c_str(), "rb");
        if (!report) std::abort();
        std::string content;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, report)) > 0) content.append(buffer, got);
        std::fclose(report);
        if (!isWellFormedReport(content, headers)) std::abort();
    } else {
        if (status != 1 && status != 2) std::abort();
        if (!isDocumentedMessage(message)) std::abort();
        if (access(outputPath.c_str(), F_OK) == 0) std::abort();  // no report on failure
    }
    unlink(outputPath.c_str());
    return 0;
}
