// The stream summaries of the Kaldor HTML page over arbitrary headers: the input is cut into
// stream headers (a MIME type picked by a byte, a name, a rule book, OpaqueData, numbers and
// a generic text), optionally as a multi-rate header, and a file header with a title and a
// rule book. The summary is written, and every "<" of the page must open one of the page's
// own tags, so that no markup from the input reaches it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/formats/kaldor/kaldor_test_fakes.h"
#include "framework/formats/kaldor/kd_view_source.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    std::string Text()
    {
        const size_t len = std::min<size_t>(Byte(), n);
        std::string text(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return text;
    }
};

bool OnlyOwnTags(const std::string& page)
{
    static const char* const kTags[] = {"font ", "/font>", "li>", "ul>", "/ul>", "strong>", "/strong>", "br>", "img ",
                                        "b>",    "/b>",    "B>",  "/B>", "a ",   "/a>"};
    for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        bool bKnown = false;
        for (const char* pszTag : kTags)
            bKnown = bKnown || page.compare(at + 1, strlen(pszTag), pszTag) == 0;
        if (!bKnown)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kMimes[] = {"audio/x-qj-auvela", "video/x-qj-vistrel", "application/vnd.tq-lettora",
                                         "application/vnd.tq-imagorastream", "audio/x-qj-auvela-encrypted",
                                         "video/x-qj-vistrel-encrypted"};
    auto* pContext = new KaldorTestContext;
    pContext->AddRef();
    IUnknown* pUnknown = static_cast<IQZErrorMessages*>(pContext);
    Reader in{data, size};
    std::vector<IQZValues*> headers;
    const size_t count = in.Byte() % 4;
    for (size_t s = 0; s < count; ++s) {
        IQZValues* pHeader = nullptr;
        CreateValuesCCF(pHeader, pUnknown);
        const uint8_t pick = in.Byte();
        const std::string mime = pick < 200 ? kMimes[pick % 6] : in.Text();
        SetCStringPropertyCCF(pHeader, "MimeType", mime.c_str(), pUnknown);
        SetCStringPropertyCCF(pHeader, "StreamName", in.Text().c_str(), pUnknown);
        SetCStringPropertyCCF(pHeader, "ASMRuleBook", in.Text().c_str(), pUnknown);
        std::string opaque = in.Text();
        if (pick & 1)
            opaque = "MLTI" + opaque;
        SetBufferPropertyCCF(pHeader, "OpaqueData", reinterpret_cast<const uint8_t*>(opaque.data()),
                             uint32_t(opaque.size()), pUnknown);
        pHeader->SetPropertyULONG32("Duration", uint32_t(in.Byte()) << 16 | in.Byte());
        pHeader->SetPropertyULONG32("StreamNumber", uint32_t(s));
        pHeader->SetPropertyULONG32("ViewSourceInfoHeaders", in.Byte() & 1);
        SetCStringPropertyCCF(pHeader, in.Text().c_str(), in.Text().c_str(), pUnknown);
        headers.push_back(pHeader);
    }
    IQZValues* pFile = nullptr;
    CreateValuesCCF(pFile, pUnknown);
    const std::string title = in.Text();
    SetBufferPropertyCCF(pFile, "Title", reinterpret_cast<const uint8_t*>(title.data()), uint32_t(title.size()), pUnknown);
    SetCStringPropertyCCF(pFile, "ASMRuleBook", in.Text().c_str(), pUnknown);
    pFile->SetPropertyULONG32("ViewSourceInfoHeaders", 1);
    SetCStringPropertyCCF(pFile, in.Text().c_str(), in.Text().c_str(), pUnknown);
    {
        CStreamInfo info(pUnknown);
        if (QZ_SUCCEEDED(info.AttachStreams(headers, false)) && QZ_SUCCEEDED(info.AttachFileHeader(pFile))) {
            CBigByteGrowingQueue queue(2000, 1);
            info.QueueTypeSpecificInfo(&queue);
            std::string page(queue.GetQueuedBytes(), '\0');
            queue.DeQueue(page.data(), uint32_t(page.size()));
            if (!OnlyOwnTags(page))
                abort();
        }
    }
    for (IQZValues* pHeader : headers)
        pHeader->Release();
    pFile->Release();
    pContext->Release();
    return 0;
}
