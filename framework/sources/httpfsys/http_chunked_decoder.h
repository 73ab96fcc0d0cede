// Decodes a chunked HTTP body as it arrives, in buffers of any size: size lines (hexadecimal,
// extensions ignored), chunk data handed on as it comes, and the line ends around them even
// when a CR and its LF arrive in different buffers. The last (zero) chunk ends the body; its
// trailer is not read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/runtime/qz_result.h"

inline constexpr uint32_t kHTTPDefaultMaxChunkSize = 262144;
// A size line reaching this many characters is refused.
inline constexpr uint32_t kHTTPMaxChunkSizeLine = 1024;

class HTTPChunkedDecoder {
public:
    // Receives the body bytes in order; a failure stops the decoding and is returned.
    using Sink = std::function<QZRESULT(const char* pData, uint32_t ulLength)>;

    explicit HTTPChunkedDecoder(uint32_t ulMaxChunkSize = kHTTPDefaultMaxChunkSize);

    // QZR_OK, QZR_UNEXPECTED for a malformed size line or a chunk above the maximum, or the
    // sink's failure. Bytes after the last chunk are ignored.
    QZRESULT Decode(const char* pData, uint32_t ulLength, const Sink& sink);
    bool IsComplete() const { return m_state == State::kDone; }
    // Back to the start of a body, with a new maximum.
    void Restart(uint32_t ulMaxChunkSize);

private:
    enum class State { kSizeLine, kData, kDataLineEnd, kDone };

    QZRESULT TakeSizeLine();

    State m_state = State::kSizeLine;
    uint32_t m_ulMaxChunkSize;
    uint32_t m_ulChunkRemaining = 0;
    bool m_bLastChunk = false;
    // The LF of a CR that ended the last buffer is still to come.
    bool m_bLFPending = false;
    std::string m_sizeLine;
};
