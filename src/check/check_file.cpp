// The check of a whole sequence file: read a block of sequence, scan it on
// every thread, turn the finished sequences' sites into products, hand them
// out in file order, then the next block.
#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "io/fasta_stream.hpp"
#include "search/worker_pool.hpp"
#include "vorne/check.hpp"

namespace vorne {

namespace {

// Letters per scanned piece, and per block of pieces and thread: enough
// work for the threads between blocks, little enough memory.
constexpr int64_t PIECE_LETTERS = 1 << 18;
constexpr int64_t BLOCK_LETTERS_PER_THREAD = 1 << 20;
// Sequences per block: a file of many empty records stays bounded too.
constexpr size_t BLOCK_SEQUENCES = 1 << 14;

// A sequence of the current block; the last one may go on in the next block.
struct SequenceState {
    SequenceCheck check;
    SequenceSites sites;
    std::vector<BaseMask> tail;  // its last longestOligo - 1 letters so far
    bool complete = false;
};

// A piece to scan: letters of one sequence, the first `overlap` of them the
// end of its previous piece.
struct Piece {
    size_t sequence;  // index into the block's sequences
    std::vector<BaseMask> masks;
    int64_t offset;   // the sequence position of masks[0]
    int64_t overlap;
    SequenceSites sites;
};

CheckSummary failed(CheckSummary summary, CheckOutcome outcome) {
    summary.outcome = outcome;
    return summary;
}

CheckOutcome outcomeOf(FastaStatus status) {
    switch (status) {
        case FastaStatus::NotFound: return CheckOutcome::NotFound;
        case FastaStatus::NotFasta: return CheckOutcome::NotFasta;
        case FastaStatus::BadCharacter: return CheckOutcome::BadCharacter;
        default: return CheckOutcome::ReadFailed;
    }
}

}  // namespace

bool amplifies(const PairCheck& check, const PrimerPair& pair) {
    return pair.reverse.empty() ? check.forward.found : check.product;
}

CheckSummary checkSequenceFile(const PrimerSet& set, const std::string& path, const CheckSettings& settings,
                               const std::function<bool(const SequenceCheck&)>& each) {
    CheckSummary summary;
    summary.amplified.assign(set.pairs.size(), 0);
    const CheckRules& rules = settings.rules;
    if (rules.productMin < 1 || rules.productMin > rules.productMax) return failed(summary, CheckOutcome::BadRules);
    try {
        const std::optional<PreparedPrimerSet> prepared = preparePrimerSet(set, rules.match);
        if (!prepared) return failed(summary, CheckOutcome::BadRules);
        const size_t oligoCount = prepared->matchers.size();
        const int64_t overlap = std::max(prepared->longestOligo - 1, 0);

        FastaStream stream;
        if (const FastaStatus opened = openFasta(path, stream); opened != FastaStatus::Chunk)
            return failed(summary, outcomeOf(opened));

        WorkerPool pool(std::max(settings.threads, 1));
        summary.threadsStarted = pool.threads();
        const int64_t blockLetters = BLOCK_LETTERS_PER_THREAD * pool.threads();

        std::vector<SequenceState> sequences;  // the block's, the first perhaps begun before it
        std::vector<Piece> pieces;
        FastaChunk chunk;
        bool fileDone = false;
        int64_t sequenceCount = 0;
        while (!fileDone) {
            if (settings.stop && settings.stop->load()) return failed(summary, CheckOutcome::Stopped);
            // Read a block: pieces of whole or partial sequences.
            pieces.clear();
            int64_t letters = 0;
            while (letters < blockLetters && sequences.size() < BLOCK_SEQUENCES) {
                const FastaStatus status = readFastaChunk(stream, PIECE_LETTERS, chunk);
                if (status == FastaStatus::End) {
                    fileDone = true;
                    break;
                }
                // A signal may interrupt a read (of a pipe, say): that is a stop.
                if (status == FastaStatus::ReadFailed && settings.stop && settings.stop->load())
                    return failed(summary, CheckOutcome::Stopped);
                if (status != FastaStatus::Chunk) {
                    summary.character = stream.character;
                    summary.line = stream.line;
                    return failed(summary, outcomeOf(status));
                }
                if (chunk.startsRecord) {
                    SequenceState state;
                    state.check.index = sequenceCount++;
                    state.check.id = chunk.id;
                    state.sites.resize(oligoCount);
                    sequences.push_back(std::move(state));
                }
                SequenceState& current = sequences.back();
                if (!chunk.masks.empty()) {
                    Piece piece{sequences.size() - 1, {}, current.check.length - static_cast<int64_t>(current.tail.size()),
                                static_cast<int64_t>(current.tail.size()), {}};
                    piece.masks.reserve(current.tail.size() + chunk.masks.size());
                    piece.masks.insert(piece.masks.end(), current.tail.begin(), current.tail.end());
                    piece.masks.insert(piece.masks.end(), chunk.masks.begin(), chunk.masks.end());
                    current.check.length += static_cast<int64_t>(chunk.masks.size());
                    const size_t keep = static_cast<size_t>(std::min<int64_t>(overlap, piece.masks.size()));
                    current.tail.assign(piece.masks.end() - static_cast<std::ptrdiff_t>(keep), piece.masks.end());
                    letters += static_cast<int64_t>(chunk.masks.size());
                    pieces.push_back(std::move(piece));
                }
                if (chunk.endsRecord) {
                    current.complete = true;
                    std::vector<BaseMask>().swap(current.tail);
                }
            }

            pool.run(static_cast<int32_t>(pieces.size()), [&](int32_t item, int32_t) {
                Piece& piece = pieces[static_cast<size_t>(item)];
                piece.sites.assign(oligoCount, {});
                findSequenceSites(*prepared, piece.masks.data(), static_cast<int64_t>(piece.masks.size()),
                                  piece.offset, piece.overlap, piece.sites);
            });
            for (Piece& piece : pieces) {
                SequenceSites& into = sequences[piece.sequence].sites;
                for (size_t o = 0; o < oligoCount; ++o)
                    into[o].insert(into[o].end(), piece.sites[o].begin(), piece.sites[o].end());
            }

            const size_t complete = static_cast<size_t>(
                std::count_if(sequences.begin(), sequences.end(), [](const SequenceState& s) { return s.complete; }));
            pool.run(static_cast<int32_t>(complete), [&](int32_t item, int32_t) {
                SequenceState& state = sequences[static_cast<size_t>(item)];
                state.check.pairs = checkPairs(set, *prepared, state.sites, rules);
                SequenceSites().swap(state.sites);
            });
            for (size_t s = 0; s < complete; ++s) {
                const SequenceCheck& check = sequences[s].check;
                bool any = false;
                for (size_t p = 0; p < set.pairs.size(); ++p) {
                    if (!amplifies(check.pairs[p], set.pairs[p])) continue;
                    ++summary.amplified[p];
                    any = true;
                }
                if (any) ++summary.amplifiedByAny;
                ++summary.sequences;
                summary.letters += check.length;
                if (!each(check)) return failed(summary, CheckOutcome::EmitFailed);
            }
            // Only the last sequence can be unfinished: it opens the next block.
            sequences.erase(sequences.begin(), sequences.begin() + static_cast<std::ptrdiff_t>(complete));
            if (settings.onProgress) settings.onProgress(summary.sequences, summary.letters);
        }
        if (settings.stop && settings.stop->load()) return failed(summary, CheckOutcome::Stopped);
        if (summary.sequences == 0) return failed(summary, CheckOutcome::NoSequences);
        return summary;
    } catch (const std::bad_alloc&) {
        return failed(summary, CheckOutcome::OutOfMemory);
    }
}

}  // namespace vorne
