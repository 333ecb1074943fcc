// The vorne program: joins its arguments with single spaces into one
// command-line text and runs it.
#include <string>

#include "driver/run.hpp"

int main(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return vorne::runVorne(text);
}
