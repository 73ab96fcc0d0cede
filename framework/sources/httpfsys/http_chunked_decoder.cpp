// The chunked body decoder.
#include "framework/sources/httpfsys/http_chunked_decoder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

HTTPChunkedDecoder::HTTPChunkedDecoder(uint32_t ulMaxChunkSize) : m_ulMaxChunkSize(ulMaxChunkSize) {}

void HTTPChunkedDecoder::Restart(uint32_t ulMaxChunkSize)
{
    *this = HTTPChunkedDecoder(ulMaxChunkSize);
}

QZRESULT HTTPChunkedDecoder::TakeSizeLine()
{
    const char* pszLine = m_sizeLine.c_str();
    while (*pszLine == ' ' || *pszLine == '\t')
        ++pszLine;
    if (!std::isxdigit(static_cast<unsigned char>(*pszLine)))
        return QZR_UNEXPECTED;
    errno = 0;
    char* pEnd = nullptr;
    const unsigned long long ullSize = std::strtoull(pszLine, &pEnd, 16);
    if (errno == ERANGE || ullSize > m_ulMaxChunkSize)
        return QZR_UNEXPECTED;
    m_sizeLine.clear();
    m_ulChunkRemaining = static_cast<uint32_t>(ullSize);
    m_bLastChunk = ullSize == 0;
    m_state = m_bLastChunk ? State::kDone : State::kData;
    return QZR_OK;
}

QZRESULT HTTPChunkedDecoder::Decode(const char* pData, uint32_t ulLength, const Sink& sink)
{
    uint32_t ulPos = 0;
    while (ulPos < ulLength && m_state != State::kDone) {
        const char ch = pData[ulPos];
        if (m_bLFPending) {
            m_bLFPending = false;
            if (ch == '\n') {
                ++ulPos;
                continue;
            }
        }
        switch (m_state) {
        case State::kSizeLine:
            ++ulPos;
            if (ch == '\r' || ch == '\n') {
                m_bLFPending = ch == '\r';
                if (m_sizeLine.empty())
                    break;
                if (const QZRESULT res = TakeSizeLine(); QZ_FAILED(res))
                    return res;
                break;
            }
            m_sizeLine.push_back(ch);
            if (m_sizeLine.size() >= kHTTPMaxChunkSizeLine)
                return QZR_UNEXPECTED;
            break;
        case State::kData: {
            const uint32_t ulTake = std::min(m_ulChunkRemaining, ulLength - ulPos);
            if (const QZRESULT res = sink(pData + ulPos, ulTake); QZ_FAILED(res))
                return res;
            ulPos += ulTake;
            m_ulChunkRemaining -= ulTake;
            if (m_ulChunkRemaining == 0)
                m_state = State::kDataLineEnd;
            break;
        }
        case State::kDataLineEnd:
            ++ulPos;
            if (ch == '\r' || ch == '\n') {
                m_bLFPending = ch == '\r';
                m_state = State::kSizeLine;
                break;
            }
            return QZR_UNEXPECTED;
        case State::kDone:
            break;
        }
    }
    return QZR_OK;
}
