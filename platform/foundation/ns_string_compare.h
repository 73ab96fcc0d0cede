#pragma once

#include <string>

// Compares texts the way the platform's numeric search does: runs of digits compare by their number
// ("6.10" after "6.9", "7" before "7.0.1"), other characters by their code. Returns -1, 0 or 1.
int NSStringCompareNumeric(const std::string& a, const std::string& b);
