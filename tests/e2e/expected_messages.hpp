// Every message of the program as it must reach standard error, byte for
// byte: written out here rather than taken from the program's own sources.
#pragma once

#include <string>

namespace vorne_test {

inline const std::string kUsage =
    "VORNE Command Line Unsuitable: Use the following command line format:\n\r"
    "VORNE.EXE [input_file] [l_min] [d_max] [output_file]\n";
inline const std::string kPrimerLength = "VORNE Unsuitable input parameter: Negative or zero primer length\n";
inline const std::string kDegeneracy = "VORNE Unsuitable input parameter: Negative or zero maximum degeneracy\n";
inline const std::string kInputNotFound = "VORNE Command Line Unsuitable: Cannot find the specified input file\n";
inline const std::string kTooMany =
    "VORNE Unsuitable input file format: Number of sequences is larger than maximum allowed number (10000)\n";
inline const std::string kTooLong =
    "VORNE Unsuitable input file format: Some sequences are longer than maximum allowed length (2000)\n";
inline const std::string kTooShort =
    "VORNE Unsuitable input file format: Some sequences are shorter than the requested primer length\n";
inline const std::string kNoSequences = "VORNE Unsuitable input file format: No sequences found in the input file\n";
inline const std::string kNotOpened = "VORNE Unsuitable input file format: Cannot open the output file for writing\n";
inline const std::string kNotWritten = "VORNE Unsuitable input file format: Cannot write the output file\n";
inline const std::string kSequenceMemory = "VORNE Insufficient memory: Cannot allocate memory for the sequences\n";
inline const std::string kSearchMemory = "VORNE Insufficient memory: Cannot allocate memory for the search\n";
inline const std::string kUnrecognisedPrefix =
    "VORNE Unsuitable input file format: Unrecognied character in input string: '";

// `shown` is the character as the message shows it: itself, or \xHH.
inline std::string unrecognised(const std::string& shown) { return kUnrecognisedPrefix + shown + "'\n"; }
inline std::string unrecognised(char c) { return unrecognised(std::string(1, c)); }

}  // namespace vorne_test
