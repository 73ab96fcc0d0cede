/*
 * Splits a target's query into a map and reads numbers from it with a fallback.
 */
#pragma once

// The query of a request target as the loopback peers read it: name to value, escapes kept.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

inline std::map<std::string, std::string> loopbackQueryOf(const std::string& target) {
    std::map<std::string, std::string> query;
    const auto mark = target.find('?');
    if (mark == std::string::npos) return query;
    std::string rest = target.substr(mark + 1);
    std::size_t start = 0;
    while (start <= rest.size()) {
        // The last pair has no "&" after it, so the end is clamped to the size and the next start
        // ends the loop.
        const auto end = std::min(rest.find('&', start), rest.size());
        const std::string pair = rest.substr(start, end - start);
        const auto equals = pair.find('=');
        if (equals != std::string::npos) query[pair.substr(0, equals)] = pair.substr(equals + 1);
        start = end + 1;
    }
    return query;
}

inline long long loopbackQueryNumber(const std::map<std::string, std::string>& query, const char* key, long long fallback) {
    auto found = query.find(key);
    // The fallback serves a missing key only; a value that is not a number reads as 0.
    return found == query.end() ? fallback : std::atoll(found->second.c_str());
}
