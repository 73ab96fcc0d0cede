// The selector of the decoder stage: from a stream's MIME type, the conversion options and a
// pass-through mark in the stream's "ApplicationData" it decides whether the stream is decoded
// by a new handler, passed on unchanged or left out.
#pragma once

#include "framework/pipeline/source_handler_selector.h"

class CSourceDecoderSelector : public ISourceHandlerSelector {
public:
    // What the options ask for a kind of stream.
    enum Mode : uint32_t {
        kModeLeaveOut = 0,
        kModeDecode = 1,
        kModePassOn = 2,
        kModeDepacketize = 3,  // video only; the other kinds decode
    };

    CSourceDecoderSelector() = default;
    ~CSourceDecoderSelector() override = default;

    QZRESULT CreateHandler(IQZSourceHandler** ppHandler, IQZValues* pFileHeader, IQZValues* pStreamHeader,
                           IUnknown* pContext, IQZValues* pOptions) override;

    // The decode-only stages. Until those stages exist these answer QZR_NOTIMPL.
    virtual QZRESULT CreateAudioDecoder(IQZSourceHandler** ppHandler, IUnknown* pContext);
    virtual QZRESULT CreateVideoDecoder(IQZSourceHandler** ppHandler, IUnknown* pContext);
    virtual QZRESULT CreateVideoDepacker(IQZSourceHandler** ppHandler, IUnknown* pContext);
    // Streams that are neither audio nor video: the system has no decoder for them.
    virtual QZRESULT CreateDecoderByMimeType(IQZSourceHandler** ppHandler, IUnknown* pContext, const char* pszMimeType);
};
