// ntthal (Debian's primer3) as a black box: one call per structure, its
// printed dS, dH, dG and t read back.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "find_on_path.hpp"
#include "vorne/oligos.hpp"

namespace vorne::testing_ntthal {

// The program on PATH, or "" where it is not installed.
inline std::string findNtthal() { return vorne_test::findOnPath("ntthal"); }

struct NtthalResult {
    bool ran = false;    // the program ran and exited 0
    bool found = false;  // it printed a structure
    double deltaS = 0.0;  // cal/(K mol)
    double deltaH = 0.0;  // kcal/mol
    double deltaG = 0.0;  // kcal/mol, at -t 37
    double tm = 0.0;
    std::string output;
};

inline std::string upper(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// mode ANY, END1 or HAIRPIN; s2 ignored for HAIRPIN. Oligos of a c g t only
// (they go into a shell command).
inline NtthalResult runNtthal(const std::string& program, const std::string& mode, const std::string& s1,
                              const std::string& s2, const TmConditions& c) {
    NtthalResult r;
    char numbers[200];
    std::snprintf(numbers, sizeof numbers, " -mv %.6g -dv %.6g -n %.6g -d %.6g -t 37", c.monovalentMilliMolar,
                  c.divalentMilliMolar, c.dntpMilliMolar, c.oligoNanoMolar);
    std::string command = program + " -a " + mode + numbers + " -s1 " + upper(s1);
    if (mode != "HAIRPIN") command += " -s2 " + upper(s2);
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, got);
    const int status = pclose(pipe);
    r.ran = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const size_t ds = r.output.find("dS = ");
    const size_t dh = r.output.find("dH = ");
    const size_t dg = r.output.find("dG = ");
    const size_t t = r.output.find("t = ");
    if (ds == std::string::npos || dh == std::string::npos || dg == std::string::npos || t == std::string::npos) return r;
    r.found = true;
    r.deltaS = std::atof(r.output.c_str() + ds + 5);
    r.deltaH = std::atof(r.output.c_str() + dh + 5) / 1000.0;
    r.deltaG = std::atof(r.output.c_str() + dg + 5) / 1000.0;
    r.tm = std::atof(r.output.c_str() + t + 4);
    return r;
}

}  // namespace vorne::testing_ntthal
