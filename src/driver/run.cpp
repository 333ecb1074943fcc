#include "driver/run.hpp"

#include <memory>
#include <new>

#include "codes/base_codes.hpp"
#include "driver/command_line.hpp"
#include "driver/messages.hpp"
#include "driver/platform.hpp"
#include "io/report_writer.hpp"
#include "io/sequence_reader.hpp"
#include "profile/profile_store.hpp"
#include "search/primer_search.hpp"

namespace vorne {

int runVorne(std::string_view afterProgramName) {
    CommandLine fields;
    if (!parseCommandLine(commandLineText(afterProgramName), fields)) {
        showMessage(TITLE_COMMAND_LINE, MSG_USAGE);
        return EXIT_USAGE_FAILURE;
    }
    // The primer length is tested first: with both at 0 only its message shows.
    if (fields.l_min < 1) {
        showMessage(TITLE_PARAMETER, MSG_PRIMER_LENGTH);
        return EXIT_USAGE_FAILURE;
    }
    if (fields.d_max < 1) {
        showMessage(TITLE_PARAMETER, MSG_DEGENERACY);
        return EXIT_USAGE_FAILURE;
    }

    initBaseTables();

    // Large tables live on the heap: a record is about 10 KB and the work
    // area holds several of them.
    auto store = std::make_unique<ProfileStore>();
    auto workArea = std::make_unique<AlignmentWorkArea>();
    SequenceData sequences;
    try {
        if (!readSequenceFile(fields.input_file.c_str(), fields.l_min, sequences)) return EXIT_RUN_FAILURE;
        // The first letter without a code, in file order, ends the run before
        // the report file is touched.
        for (int32_t i = 0; i < sequences.sequenceCount; ++i) {
            uint8_t* letters = sequences.sequenceBuffers[i].data();
            const int32_t bad = findUnrecognisedLetter(letters, sequences.sequenceLengths[i]);
            if (bad >= 0) {
                showMessage(TITLE_INPUT_FORMAT, unrecognisedLetterMessage(letters[bad]));
                return EXIT_RUN_FAILURE;
            }
            encodeSequence(letters, sequences.sequenceLengths[i]);
        }
        const double degeneracyLimitBits = limitBitsForDegeneracy(fields.d_max);
        setupProfileStore(*store, sequences.sequenceBuffers, sequences.sequenceLengths, sequences.sequenceCount,
                          fields.l_min, degeneracyLimitBits);
    } catch (const std::bad_alloc&) {
        showMessage(TITLE_MEMORY, MSG_SEQUENCE_MEMORY);
        return EXIT_RUN_FAILURE;
    }

    SearchState state(*store, *workArea);
    const uint32_t t0 = tickCount();
    if (!searchPrimerSets(state)) return EXIT_RUN_FAILURE;
    const uint32_t elapsedMilliseconds = tickCount() - t0;

    for (int32_t k = 0; k < store->bestPrimerCount; ++k) {
        PrimerProfile& primer = store->bestProfiles[k];
        decodeSequence(primer.residues, primer.length);
        primer.residues[primer.length] = 0;
    }
    if (!writePrimerReport(fields.output_file.c_str(), store->bestProfiles, store->bestPrimerCount,
                           elapsedMilliseconds))
        return EXIT_RUN_FAILURE;

    releaseProfileStore(*store);
    sequences.sequenceBuffers.clear();
    beep();
    return EXIT_SUCCESS_STATUS;
}

}  // namespace vorne
