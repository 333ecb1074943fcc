// Option values as both programs read them: strict numbers, the default
// thread count, repeated options.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace vorne {

// The whole text as a finite decimal number, or false. It must begin with a
// digit or a point: strtod would also take leading white space, a sign,
// "inf", "nan" and hexadecimal.
bool parseDecimal(const std::string& text, double& value);

// The whole text as decimal digits alone, from min to max, or false
// (strtoull would also take leading white space and a sign, and wrap a minus
// round).
bool parseWholeNumber(const std::string& text, unsigned long long min, unsigned long long max,
                      unsigned long long& value);

// "MIN:MAX" of two whole numbers from min to max, MIN <= MAX, or false.
bool parseWholeRange(const std::string& text, unsigned long long min, unsigned long long max,
                     unsigned long long& low, unsigned long long& high);
// "MIN:MAX" of two decimals (as parseDecimal) from min to max, MIN <= MAX, or false.
bool parseDecimalRange(const std::string& text, double min, double max, double& low, double& high);
// A decimal (as parseDecimal) with an optional leading minus, from min to max, or false.
bool parseSignedDecimal(const std::string& text, double min, double max, double& value);
// One thread per CPU this process may run on (taskset, a cpuset), 1 to 1024.
int32_t defaultThreads();

// Where a valued option was given more than once, its message ("--details
// was given twice"); else empty. Which of two values was meant cannot be
// told, so neither is taken.
std::string repeatedOption(const CLI::App& app, const std::vector<std::string>& names);

}  // namespace vorne
