// The file-type recognizer's scoring: an ordered table of content tests, each with its MIME
// type and the file-name extensions that raise its score, applied to a file's first bytes.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_result.h"

class CQZFileRecognizer {
public:
    using TestFunction = uint32_t (*)(const uint8_t* pData, uint32_t ulLength);
    struct Entry {
        TestFunction pTest;
        const char* pszMimeType;
        // Lower-case extensions, ended by null.
        const char* const* ppszExtensions;
    };
    struct Result {
        // Index into the table, or -1 when nothing scores.
        int32_t lEntry = -1;
        uint32_t ulScore = 0;
    };

    // The table in order, ended by an entry without test.
    static const Entry* Table();
    static constexpr uint32_t kEntryCount = 19;

    // Scores the data against every entry: the best entry wins, an earlier one on equal
    // scores, and a score of 100 ends the search. An extension of the name that an entry
    // lists adds 25 to that entry's score (at most 100).
    static Result Score(const char* pszName, const uint8_t* pData, uint32_t ulLength);

    // QZR_OK with a new buffer holding the winning MIME type and its NUL; QZR_FAIL when
    // nothing scores; QZR_INVALID_PARAMETER without a name, with an empty one, or without data.
    QZRESULT GetMimeType(const char* pszFileName, IQZBuffer* pData, IQZBuffer** ppMimeType);
};
