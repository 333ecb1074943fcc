// The program with the straightforward alignment kernel on every placement,
// on one thread: the baseline the end-to-end benchmark measures against.
#include "cli/run.hpp"

int main(int argc, char** argv) {
    vorne::RunOptions options;
    options.referenceEngine = true;
    return vorne::runProgram(argc, argv, options);
}
