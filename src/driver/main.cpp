// The vorne program: options first, then the four fields, joined with single
// spaces into one command-line text that has splitting rules of its own.
#include <string>
#include <vector>

#include "driver/messages.hpp"
#include "driver/options.hpp"
#include "driver/run.hpp"

int main(int argc, char** argv) {
    vorne::RunOptions options;
    std::vector<std::string> fields;
    switch (vorne::parseOptions(argc, argv, options, fields)) {
        case vorne::OptionsOutcome::ExitSuccess:
            return vorne::EXIT_SUCCESS_STATUS;
        case vorne::OptionsOutcome::ExitUsage:
            return vorne::EXIT_USAGE_FAILURE;
        case vorne::OptionsOutcome::Run:
            break;
    }
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += ' ';
        text += fields[i];
    }
    return vorne::runVorne(text, options);
}
