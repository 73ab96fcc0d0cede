// The readers of Kaldor header data over arbitrary bytes: type-specific data compared as the
// stream compatibility check does (audio, video and multi-stream headers), image-map spans,
// rule-book rewriting, Auvela stream headers, and the file and stream headers built from an
// interleaved file whose audio type-specific data and file information record are the input.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "framework/codecs/audio/stream_param.h"
#include "framework/formats/kaldor/kaldor_metadata.h"
#include "framework/formats/kaldor/kaldor_open_harness.h"
#include "framework/formats/kaldor/kaldor_pool_fakes.h"
#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/runtime/qz_buffer.h"

namespace {

const char* const kMetadataFuzzMimes[] = {"audio/x-qj-auvela", "video/x-qj-vistrel-encrypted",
                                          "logical-audio/x-qj-multirate-auvela", "application/x-qj-imagemap"};

IQZBuffer* MetadataFuzzBuffer(const uint8_t* p, size_t n)
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(p, uint32_t(n));
    return pBuffer;
}

// Both headers carry the type and the data; the comparison reads both.
void MetadataFuzzCompare(const char* pszMime, const uint8_t* p, size_t n, size_t cut, IUnknown* pContext)
{
    IQZValues* pHeaders[2] = {};
    for (int i = 0; i < 2; ++i) {
        CreateValuesCCF(pHeaders[i], pContext);
        if (!pHeaders[i])
            return;
        SetCStringPropertyCCF(pHeaders[i], "MimeType", pszMime, pContext);
        IQZBuffer* pData = i == 0 ? MetadataFuzzBuffer(p, cut) : MetadataFuzzBuffer(p + cut, n - cut);
        pHeaders[i]->SetPropertyBuffer("OpaqueData", pData);
        pData->Release();
    }
    VerifyKDStreamCompatibility(pHeaders[0], pHeaders[1]);
    VerifyKDStreamCompatibility(pHeaders[1], pHeaders[1]);
    pHeaders[0]->Release();
    pHeaders[1]->Release();
}

void MetadataFuzzHeaders(const uint8_t* p, size_t n, bool bFileInfo)
{
    KaldorFileWriter w = KaldorAVWriter(1000, 250);
    w.content = std::vector<std::string>{"T", "A", "C", "K"};
    const KaldorByteVector input(p, p + n);
    if (bFileInfo) {
        KaldorMdprFields info;
        info.streamNumber = 2;
        info.mimeType = "logical-fileinfo";
        info.typeSpecific = input;
        w.streams.push_back({info, false});
    } else {
        w.streams[1].mdpr.mimeType = "audio/x-qj-auvela";
        w.streams[1].mdpr.typeSpecific = input;
    }
    KaldorPoolHarness h(w.Write());
    h.SetRequestHeaders({{"AcceptMetaInfo", "Title,Year,Width,Rating"}});
    if (h.Open() == QZR_OK)
        h.Headers();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* p = data + 2;
    const size_t n = size - 2;
    const size_t cut = n ? data[1] % (n + 1) : 0;

    KaldorTestContext* pContext = new KaldorTestContext;
    pContext->AddRef();
    MetadataFuzzCompare(kMetadataFuzzMimes[selector % std::size(kMetadataFuzzMimes)], p, n, cut,
                        static_cast<IQZErrorMessages*>(pContext));
    pContext->Release();

    KaldorImageMapDuration(p, uint32_t(n));
    bool bComplete = false;
    MultiStreamHeader multi;
    multi.unpackSubHeaders(p, uint32_t(n), bComplete);
    KaldorFixupRuleBook(std::string(reinterpret_cast<const char*>(p), n), {3, 7, 3});
    CStreamParam param;
    uint32_t ulConsumed = 0;
    param.ReadOneEWHeader(p, uint32_t(n), &ulConsumed);
    if (selector & 0x80)
        MetadataFuzzHeaders(p, n, (selector & 0x40) != 0);
    return 0;
}
