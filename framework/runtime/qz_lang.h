// The framework's language table: ISO 639 codes and their language ids.
#pragma once

#include <cstdint>

class CQZLang {
public:
    struct Language {
        const char* pszISO639;
        uint16_t unLanguageId;
    };
    static const Language Languages[];
    static constexpr int16_t kLanguageCount = 1;

    // The code of the row at index; null for an index outside the table.
    static const char* GetISO639(int16_t nIndex);
    // The index of the row with the language id, -1 when there is none.
    static int16_t FindClosest(uint16_t unLanguageId);
};
