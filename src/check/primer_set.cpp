// Primer sets from primer BED files, pair tables and oligo FASTA files.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/template_letters.hpp"
#include "vorne/check.hpp"

namespace vorne {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    return line;
}

// Columns separated by runs of tabs or spaces.
std::vector<std::string_view> columnsOf(std::string_view line) {
    std::vector<std::string_view> columns;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) ++at;
        const size_t begin = at;
        while (at < line.size() && !isBlank(line[at])) ++at;
        if (at > begin) columns.push_back(line.substr(begin, at - begin));
    }
    return columns;
}

bool isCommentLine(std::string_view line) {
    return line.empty() || line.front() == '#' || line.starts_with("track") || line.starts_with("browser");
}

bool isWholeNumber(std::string_view text) {
    return !text.empty() && text.size() <= 18 && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

bool hasNonIupacCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return templateLetterMask(static_cast<uint8_t>(c)) == 0; });
}

struct Lines {
    std::string_view text;
    size_t at = 0;
    int64_t number = 0;
    // The next line without its end (LF, CR LF or a lone CR); false at the end.
    bool next(std::string_view& line) {
        if (at >= text.size()) return false;
        const size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            line = text.substr(at);
            at = text.size();
        } else {
            line = text.substr(at, end - at);
            at = end + 1;
            if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
        }
        ++number;
        return true;
    }
};

PrimerSetRead failure(PrimerSetStatus status, int64_t line, std::string_view detail = {}) {
    PrimerSetRead read;
    read.status = status;
    read.line = line;
    read.detail = std::string(detail);
    return read;
}

// The oligo of `letters`, or the failure it makes on `line`.
std::optional<PrimerSetRead> makeOligo(std::string_view name, std::string_view letters, int64_t line,
                                       PrimerOligo& oligo) {
    if (letters.empty()) return failure(PrimerSetStatus::NoLetters, line, name);
    if (static_cast<int64_t>(letters.size()) > MAX_MATCH_PRIMER_LENGTH)
        return failure(PrimerSetStatus::TooLong, line, name);
    oligo.name = std::string(name);
    oligo.letters.clear();
    oligo.masks.clear();
    for (char c : letters) {
        const BaseMask mask = templateLetterMask(static_cast<uint8_t>(c));
        if (mask == 0) return failure(PrimerSetStatus::BadLetter, line, std::string(1, c));
        oligo.letters.push_back(c == 'u' ? 't' : c == 'U' ? 'T' : c);
        oligo.masks.push_back(mask);
    }
    return std::nullopt;
}

// Names already used, with their lines: a second use is refused.
struct NameRegister {
    std::map<std::string, int64_t, std::less<>> lines;
    std::optional<PrimerSetRead> add(std::string_view name, int64_t line) {
        const auto [where, added] = lines.emplace(std::string(name), line);
        if (added) return std::nullopt;
        PrimerSetRead read = failure(PrimerSetStatus::DuplicateName, line, name);
        read.otherLine = where->second;
        return read;
    }
};

// A BED name's amplicon and side: PREFIX_N_LEFT, PREFIX_N_LEFT_k,
// PREFIX_N_LEFT_alt1 (the last _LEFT or _RIGHT that ends the name or is
// followed by '_'). False when there is none.
bool splitBedName(std::string_view name, std::string_view& amplicon, bool& left) {
    for (size_t at = name.size(); at-- > 0;) {
        if (name[at] != '_' || at == 0) continue;
        for (const std::string_view side : {std::string_view("_LEFT"), std::string_view("_RIGHT")}) {
            if (name.substr(at, side.size()) != side) continue;
            const size_t after = at + side.size();
            if (after != name.size() && name[after] != '_') continue;
            amplicon = name.substr(0, at);
            left = side == "_LEFT";
            return true;
        }
    }
    return false;
}

PrimerSetRead parseBed(Lines lines) {
    PrimerSetRead read;
    read.set.format = PrimerSetFormat::Bed;
    NameRegister names;
    std::map<std::string, size_t, std::less<>> pairIndex;
    std::vector<int64_t> pairLine;
    std::string_view line;
    while (lines.next(line)) {
        line = trimmed(line);
        if (isCommentLine(line)) continue;
        const std::vector<std::string_view> columns = columnsOf(line);
        if (columns.size() < 7) return failure(PrimerSetStatus::MissingColumns, lines.number, std::to_string(columns.size()));
        if (!isWholeNumber(columns[1]) || !isWholeNumber(columns[2]) ||
            std::stoll(std::string(columns[2])) < std::stoll(std::string(columns[1])))
            return failure(PrimerSetStatus::BadCoordinate, lines.number, columns[1]);
        const std::string_view name = columns[3];
        std::string_view amplicon;
        bool left = false;
        if (!splitBedName(name, amplicon, left)) return failure(PrimerSetStatus::BadName, lines.number, name);
        if (columns[5] != (left ? "+" : "-")) return failure(PrimerSetStatus::BadStrand, lines.number, columns[5]);
        if (auto duplicate = names.add(name, lines.number)) return *duplicate;
        PrimerOligo oligo;
        if (auto bad = makeOligo(name, columns[6], lines.number, oligo)) return *bad;
        auto [where, added] = pairIndex.emplace(std::string(amplicon), read.set.pairs.size());
        if (added) {
            read.set.pairs.push_back({std::string(amplicon), {}, {}});
            pairLine.push_back(lines.number);
        }
        PrimerPair& pair = read.set.pairs[where->second];
        (left ? pair.forward : pair.reverse).push_back(std::move(oligo));
    }
    for (size_t p = 0; p < read.set.pairs.size(); ++p) {
        const PrimerPair& pair = read.set.pairs[p];
        if (pair.forward.empty() || pair.reverse.empty())
            return failure(PrimerSetStatus::Unpaired, pairLine[p], pair.name + (pair.forward.empty() ? "_LEFT" : "_RIGHT"));
    }
    return read;
}

PrimerSetRead parseTable(Lines lines) {
    PrimerSetRead read;
    read.set.format = PrimerSetFormat::Table;
    NameRegister names;
    bool first = true;
    std::string_view line;
    while (lines.next(line)) {
        line = trimmed(line);
        if (isCommentLine(line)) continue;
        const std::vector<std::string_view> columns = columnsOf(line);
        if (columns.size() < 3) return failure(PrimerSetStatus::MissingColumns, lines.number, std::to_string(columns.size()));
        const bool header = first && hasNonIupacCharacter(columns[1]) && hasNonIupacCharacter(columns[2]);
        first = false;
        if (header) continue;
        if (auto duplicate = names.add(columns[0], lines.number)) return *duplicate;
        PrimerPair pair{std::string(columns[0]), {PrimerOligo{}}, {PrimerOligo{}}};
        if (auto bad = makeOligo(std::string(columns[0]) + "_LEFT", columns[1], lines.number, pair.forward[0]))
            return *bad;
        if (auto bad = makeOligo(std::string(columns[0]) + "_RIGHT", columns[2], lines.number, pair.reverse[0]))
            return *bad;
        read.set.pairs.push_back(std::move(pair));
    }
    return read;
}

PrimerSetRead parseOligoFasta(Lines lines) {
    PrimerSetRead read;
    read.set.format = PrimerSetFormat::Oligos;
    NameRegister names;
    std::string name;
    std::string letters;
    int64_t headerLine = 0;
    const auto close = [&]() -> std::optional<PrimerSetRead> {
        if (headerLine == 0) return std::nullopt;
        PrimerPair pair{name, {PrimerOligo{}}, {}};
        if (auto bad = makeOligo(name, letters, headerLine, pair.forward[0])) return bad;
        read.set.pairs.push_back(std::move(pair));
        return std::nullopt;
    };
    std::string_view line;
    while (lines.next(line)) {
        line = trimmed(line);
        if (line.empty() || (headerLine == 0 && line.front() == '#')) continue;
        if (line.front() == '>') {
            if (auto bad = close()) return *bad;
            const std::vector<std::string_view> words = columnsOf(line.substr(1));
            name = words.empty() ? std::string() : std::string(words.front());
            if (name.empty()) return failure(PrimerSetStatus::BadName, lines.number, name);
            if (auto duplicate = names.add(name, lines.number)) return *duplicate;
            letters.clear();
            headerLine = lines.number;
            continue;
        }
        for (char c : line) {
            if (isBlank(c)) continue;
            if (templateLetterMask(static_cast<uint8_t>(c)) == 0)
                return failure(PrimerSetStatus::BadLetter, lines.number, std::string(1, c));
            letters.push_back(c);
        }
    }
    if (auto bad = close()) return *bad;
    return read;
}

}  // namespace

PrimerSetRead parsePrimerSet(std::string_view text) {
    try {
        Lines lines{text};
        std::string_view line;
        while (lines.next(line)) {
            line = trimmed(line);
            if (isCommentLine(line)) continue;
            PrimerSetRead read;
            PrimerSetFormat format = PrimerSetFormat::Table;
            if (line.front() == '>') {
                format = PrimerSetFormat::Oligos;
                read = parseOligoFasta(Lines{text});
            } else {
                const std::vector<std::string_view> columns = columnsOf(line);
                if (columns.size() >= 6 && isWholeNumber(columns[1]) && isWholeNumber(columns[2])) {
                    format = PrimerSetFormat::Bed;
                    read = parseBed(Lines{text});
                } else if (columns.size() == 3) {
                    read = parseTable(Lines{text});
                } else {
                    return failure(PrimerSetStatus::UnknownFormat, lines.number);
                }
            }
            // A failure, too, says which format the file was read as.
            read.set.format = format;
            if (read.status == PrimerSetStatus::Read && read.set.pairs.empty())
                return failure(PrimerSetStatus::NoPrimers, 0);
            return read;
        }
        return failure(PrimerSetStatus::NoPrimers, 0);
    } catch (const std::bad_alloc&) {
        return failure(PrimerSetStatus::OutOfMemory, 0);
    }
}

PrimerSetRead readPrimerSet(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return failure(PrimerSetStatus::NotFound, 0);
    std::string text;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return failure(PrimerSetStatus::NotFound, 0);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return failure(PrimerSetStatus::NotFound, 0);
    } catch (const std::bad_alloc&) {
        return failure(PrimerSetStatus::OutOfMemory, 0);
    }
    return parsePrimerSet(text);
}

}  // namespace vorne
