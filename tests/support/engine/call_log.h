#pragma once

// The calls a fake took, one entry a call: the operation's name followed by its numbers (32-bit codes in
// hex), so tests compare what happened in order.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/runtime/qz_result.h"

namespace engine_test {

class CallLog {
public:
    // Entries of the log equal to the name or starting with it and a blank.
    int Count(const std::string& name) const
    {
        int count = 0;
        for (const std::string& entry : log) {
            if (entry == name || entry.compare(0, name.size() + 1, name + " ") == 0)
                ++count;
        }
        return count;
    }

    std::vector<std::string> log;

protected:
    QZRESULT Log(const char* pszName, std::initializer_list<uint32_t> numbers = {})
    {
        std::string entry = pszName;
        for (uint32_t number : numbers) {
            char text[16];
            std::snprintf(text, sizeof text, number > 0xFFFF ? " 0x%08X" : " %u", number);
            entry += text;
        }
        log.push_back(entry);
        return QZR_OK;
    }
    template <class... N>
    QZRESULT Log(const char* pszName, N... numbers)
    {
        return Log(pszName, {static_cast<uint32_t>(numbers)...});
    }
};

} // namespace engine_test
