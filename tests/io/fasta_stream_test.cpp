// The streamed FASTA reader: plain and gzip files, letters, gaps, line ends,
// chunks, and files it must refuse.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/fasta_stream.hpp"

namespace vorne {
namespace {

namespace fs = std::filesystem;

class FastaStreamTest : public testing::Test {
protected:
    fs::path dir_ = fs::temp_directory_path() / ("vorne_fasta_stream_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path plain(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path gzipped(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        gzFile file = gzopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        EXPECT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
        gzclose(file);
        return path;
    }
};

struct Record {
    std::string id;
    std::string letters;
};

std::string lettersOf(const std::vector<BaseMask>& masks) {
    std::string text;
    for (BaseMask m : masks) text.push_back(maskLetter(m));
    return text;
}

// Every record, chunk by chunk; the status that ended the reading.
FastaStatus readAll(const fs::path& path, int64_t chunkLetters, std::vector<Record>& records, FastaStream& stream) {
    FastaStatus status = openFasta(path.string(), stream);
    if (status != FastaStatus::Chunk) return status;
    FastaChunk chunk;
    bool open = false;
    while ((status = readFastaChunk(stream, chunkLetters, chunk)) == FastaStatus::Chunk) {
        EXPECT_LE(static_cast<int64_t>(chunk.masks.size()), chunkLetters);
        EXPECT_EQ(chunk.startsRecord, !open);
        if (chunk.startsRecord) records.push_back({chunk.id, {}});
        records.back().letters += lettersOf(chunk.masks);
        open = !chunk.endsRecord;
    }
    EXPECT_FALSE(open && status == FastaStatus::End);
    return status;
}

TEST_F(FastaStreamTest, PlainAndGzipReadAlike) {
    const std::string text =
        "\n>one first record\nACGT-ACGT\n..uuUU\n>two\r\nrykm\r\nswbdhvn\r\n>empty\n>three\rgg\rcc\r";
    const std::vector<Record> expected = {
        {"one", "acgtacgttttt"}, {"two", "rykmswbdhvn"}, {"empty", ""}, {"three", "ggcc"}};
    for (const fs::path& path : {plain("a.fa", text), gzipped("a.fa.gz", text)}) {
        for (const int64_t chunk : {1, 3, 1000}) {
            std::vector<Record> records;
            FastaStream stream;
            ASSERT_EQ(readAll(path, chunk, records, stream), FastaStatus::End) << path << " " << chunk;
            ASSERT_EQ(records.size(), expected.size());
            for (size_t r = 0; r < expected.size(); ++r) {
                EXPECT_EQ(records[r].id, expected[r].id);
                EXPECT_EQ(records[r].letters, expected[r].letters) << path << " " << chunk;
            }
        }
    }
}

TEST_F(FastaStreamTest, RefusesWhatIsNoFasta) {
    struct Case {
        std::string text;
        FastaStatus status;
        uint8_t character;
        int64_t line;
    } cases[] = {
        {"", FastaStatus::End, 0, 0},
        {"\n  \n", FastaStatus::End, 0, 0},
        {"\nhello\n>a\nacgt\n", FastaStatus::NotFasta, 'h', 2},
        {">a\nacgt\nac*t\n", FastaStatus::BadCharacter, '*', 3},
        {">a\r\nacgt\r\nacgt\r\nx\r\n", FastaStatus::BadCharacter, 'x', 4},
        {">a\racgt\racgt\rac1", FastaStatus::BadCharacter, '1', 4},
        {">a\nacgt>b\n", FastaStatus::BadCharacter, '>', 2},
        {std::string(">a\nac\0gt\n", 9), FastaStatus::BadCharacter, 0, 2},
    };
    for (const Case& c : cases) {
        std::vector<Record> records;
        FastaStream stream;
        EXPECT_EQ(readAll(plain("case.fa", c.text), 1000, records, stream), c.status) << c.text;
        if (c.status == FastaStatus::End) continue;
        EXPECT_EQ(stream.character, c.character) << c.text;
        EXPECT_EQ(stream.line, c.line) << c.text;
    }
    FastaStream stream;
    EXPECT_EQ(openFasta((dir_ / "missing.fa").string(), stream), FastaStatus::NotFound);
    EXPECT_EQ(openFasta(dir_.string(), stream), FastaStatus::NotFound);
}

TEST_F(FastaStreamTest, DamagedGzipIsAFailureNotAnEnd) {
    std::string text;
    for (int r = 0; r < 2000; ++r) {
        text += ">r" + std::to_string(r) + "\n";
        for (int i = 0; i < 300; ++i) text.push_back("acgt"[(r * 7 + i * i) % 4]);
        text += "\n";
    }
    const fs::path whole = gzipped("whole.fa.gz", text);
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 1000u);
    std::string flipped = bytes;
    flipped[flipped.size() / 2] ^= 0x55;
    for (const fs::path& path : {plain("cut.fa.gz", bytes.substr(0, bytes.size() / 2)),
                                 plain("cut_trailer.fa.gz", bytes.substr(0, bytes.size() - 4)),
                                 plain("flipped.fa.gz", flipped)}) {
        std::vector<Record> records;
        FastaStream stream;
        EXPECT_EQ(readAll(path, 1 << 16, records, stream), FastaStatus::ReadFailed) << path;
    }
}

}  // namespace
}  // namespace vorne
