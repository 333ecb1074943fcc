// The vorne program: options first, then the four fields.
#include "cli/run.hpp"

int main(int argc, char** argv) { return vorne::runProgram(argc, argv); }
