// A stream's "ApplicationData" as the decoder selector reads it, and the same bytes read as a
// packed value set with strings.
#include <cstddef>
#include <cstdint>

#include "framework/pipeline/source_decoder_selector.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

// Runs the same bytes through two readers: CSourceDecoderSelector::CreateHandler, which finds them
// in the stream header, and PackedValues::unpack, which gets them directly with a fresh value set.
// The factory is made anew for each input and serves both, so it is closed and released last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* pFactory = new QZCommonClassFactory(nullptr);
    pFactory->AddRef();
    IQZValues* pHeader = nullptr;
    IQZValues* pOptions = nullptr;
    CreateValuesCCF(pHeader, pFactory);
    CreateValuesCCF(pOptions, pFactory);
    if (pHeader && pOptions) {
        SetCStringPropertyCCF(pHeader, "MimeType", "audio/x-test", pFactory);
        // Empty input leaves the property unset, so the selector meets a header without
        // "ApplicationData", while unpack is still called with length 0.
        if (size > 0)
            SetBufferPropertyCCF(pHeader, "ApplicationData", data, static_cast<uint32_t>(size), pFactory);
        pOptions->SetPropertyULONG32("DecodeAudio", 1);
        CSourceDecoderSelector selector;
        IQZSourceHandler* pHandler = nullptr;
        selector.CreateHandler(&pHandler, nullptr, pHeader, pFactory, pOptions);
        // The result of CreateHandler is ignored, since refusing the bytes is as acceptable as
        // producing a handler.
        QZReleaseAndNull(pHandler);

        IQZValues* pValues = nullptr;
        CreateValuesCCF(pValues, pFactory);
        uint8_t tag[4];
        if (pValues)
            PackedValues::unpack(tag, data, static_cast<uint32_t>(size), pValues, pFactory);
        QZReleaseAndNull(pValues);
    }
    QZReleaseAndNull(pHeader);
    QZReleaseAndNull(pOptions);
    pFactory->Close();
    pFactory->Release();
    return 0;
}
