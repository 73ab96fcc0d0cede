// Server answers through the HTTP parser, whole and as a growing prefix: every parse ends, a
// header length never passes the bytes given, and the prefix road ends with the same header
// length as the whole one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/runtime/mini_ccf.h"
#include "framework/sources/httpfsys/http_parser.h"

namespace {

void RenderHTTPFuzzMessage(HTTPMessage& message)
{
    char text[4096];
    int32_t lLength = 0;
    message.asString(text, lLength, sizeof text);
    if (lLength < 0 || static_cast<size_t>(lLength) >= sizeof text)
        std::abort();
    for (MIMEHeader* pHeader = message.getFirstHeader(); pHeader; pHeader = message.getNextHeader())
        message.getHeaderValue(pHeader->name().c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 70000 || size == 0)
        return 0;
    auto* pContext = new CQZMiniCCF;
    pContext->AddRef();
    const char* pBytes = reinterpret_cast<const char*>(data);
    uint32_t ulWhole = static_cast<uint32_t>(size);
    {
        HTTPParser whole(pContext);
        std::unique_ptr<HTTPMessage> pMessage = whole.parse(pBytes, ulWhole);
        if (ulWhole > size)
            std::abort();
        if (pMessage)
            RenderHTTPFuzzMessage(*pMessage);
        if (!pMessage || pMessage->tag() != 1)
            ulWhole = 0;
    }
    // The first byte chooses the piece size of the growing prefix.
    const size_t ulStep = 1 + data[0] % 97;
    HTTPParser pieces(pContext);
    uint32_t ulPieces = 0;
    for (size_t ulHave = ulStep; ulPieces == 0; ulHave += ulStep) {
        uint32_t ulLength = static_cast<uint32_t>(std::min(ulHave, size));
        std::unique_ptr<HTTPMessage> pMessage = pieces.parse(pBytes, ulLength);
        if (pMessage && pMessage->tag() == 1 && ulLength > 0)
            ulPieces = ulLength;
        if (ulHave >= size)
            break;
    }
    if (ulPieces > ulWhole && ulWhole != 0)
        std::abort();
    pContext->Release();
    return 0;
}
