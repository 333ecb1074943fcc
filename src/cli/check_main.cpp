// The vorne-check program: a primer set against sequence files.
#include "cli/check_run.hpp"

int main(int argc, char** argv) { return vorne::runCheckProgram(argc, argv); }
