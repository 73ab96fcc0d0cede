// ASCII case changes of the wrapper's comparisons (schemes, extensions, keys).
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

inline std::string VXLowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

inline std::string VXUppercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}
