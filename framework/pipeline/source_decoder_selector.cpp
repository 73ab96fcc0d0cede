#include "framework/pipeline/source_decoder_selector.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "framework/pipeline/audio_source_handler.h"
#include "framework/pipeline/video_source_depacketizer.h"
#include "framework/pipeline/video_source_handler.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_guids.h"

namespace {

enum class StreamKind { Audio, Video, Other };

constexpr size_t kPrefixLength = 6;
constexpr uint8_t kPassThroughTag[4] = {'D', 'T', 'D', 'R'};

StreamKind KindOf(const std::string& mime)
{
    if (mime.size() <= kPrefixLength)
        return StreamKind::Other;
    if (strncasecmp(mime.c_str(), "audio/", kPrefixLength) == 0)
        return StreamKind::Audio;
    if (strncasecmp(mime.c_str(), "video/", kPrefixLength) == 0)
        return StreamKind::Video;
    return StreamKind::Other;
}

// The text of a C-string buffer, never read past its size.
std::string TextOf(IQZBuffer* pBuffer)
{
    const auto* pBytes = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    const size_t size = pBuffer->GetSize();
    const void* pEnd = std::memchr(pBytes, 0, size);
    return std::string(pBytes, pEnd ? static_cast<const char*>(pEnd) - pBytes : size);
}

// Whether the stream's application data is a "DTDR" set asking for pass-through. Every
// problem on the way leaves the mark clear.
bool IsMarkedForPassThrough(IQZValues* pStreamHeader, IUnknown* pContext)
{
    IQZBuffer* pData = nullptr;
    if (QZ_FAILED(pStreamHeader->GetPropertyBuffer("ApplicationData", pData)) || !pData)
        return false;
    bool bMarked = false;
    IQZCommonClassFactory* pFactory = nullptr;
    IQZValues* pValues = nullptr;
    if (pContext &&
        QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&pFactory))) &&
        pFactory && QZ_SUCCEEDED(pFactory->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&pValues))) &&
        pValues && pData->GetBuffer()) {
        uint8_t tag[4] = {};
        uint32_t ulPassThrough = 0;
        bMarked = QZ_SUCCEEDED(PackedValues::unpack(tag, pData->GetBuffer(), pData->GetSize(), pValues, nullptr)) &&
                  std::memcmp(tag, kPassThroughTag, sizeof tag) == 0 &&
                  QZ_SUCCEEDED(pValues->GetPropertyULONG32("PassThroughDecode", ulPassThrough)) &&
                  ulPassThrough != 0;
    }
    QZReleaseAndNull(pValues);
    QZReleaseAndNull(pFactory);
    pData->Release();
    return bMarked;
}

struct Modes {
    uint32_t audio = CSourceDecoderSelector::kModeLeaveOut;
    uint32_t video = CSourceDecoderSelector::kModeLeaveOut;
    uint32_t other = CSourceDecoderSelector::kModeLeaveOut;
};

Modes ModesFor(IQZValues* pOptions, IQZValues* pStreamHeader)
{
    Modes modes;
    if (!pOptions)
        return modes;
    const bool bAudio = QZ_SUCCEEDED(pOptions->GetPropertyULONG32("DecodeAudio", modes.audio));
    const bool bVideo = QZ_SUCCEEDED(pOptions->GetPropertyULONG32("DecodeVideo", modes.video));
    const bool bOther = QZ_SUCCEEDED(pOptions->GetPropertyULONG32("DecodeNonAV", modes.other));
    uint32_t ulDecodeStream = 0;
    const bool bStream = QZ_SUCCEEDED(pOptions->GetPropertyULONG32("DecodeStream", ulDecodeStream));
    uint32_t ulStreamNumber = 0;
    if (bStream && QZ_SUCCEEDED(pStreamHeader->GetPropertyULONG32("StreamNumber", ulStreamNumber)) &&
        ulStreamNumber == ulDecodeStream) {
        uint32_t ulMode = CSourceDecoderSelector::kModeDecode;
        pOptions->GetPropertyULONG32("DecodeStreamMode", ulMode);
        modes.audio = modes.video = modes.other = ulMode;
    }
    if (!bAudio && !bVideo && !bOther && !bStream)
        modes.audio = modes.video = modes.other = CSourceDecoderSelector::kModeDecode;
    return modes;
}

}  // namespace

QZRESULT CSourceDecoderSelector::CreateHandler(IQZSourceHandler** ppHandler, IQZValues*, IQZValues* pStreamHeader,
                                               IUnknown* pContext, IQZValues* pOptions)
{
    if (ppHandler)
        *ppHandler = nullptr;
    if (!pStreamHeader)
        return QZR_INVALID_PARAMETER;
    IQZBuffer* pMime = nullptr;
    QZRESULT res = pStreamHeader->GetPropertyCString("MimeType", pMime);
    if (QZ_FAILED(res))
        return res;
    if (!pMime || !pMime->GetBuffer()) {
        QZReleaseAndNull(pMime);
        return QZR_FAIL;
    }
    const std::string mime = TextOf(pMime);
    pMime->Release();

    const bool bMarked = IsMarkedForPassThrough(pStreamHeader, pContext);
    const Modes modes = ModesFor(pOptions, pStreamHeader);
    uint32_t ulBlockFilter = 1;
    if (pOptions)
        pOptions->GetPropertyULONG32("BlockFilter", ulBlockFilter);

    const StreamKind kind = KindOf(mime);
    uint32_t ulMode = kind == StreamKind::Audio ? modes.audio : kind == StreamKind::Video ? modes.video : modes.other;
    if (ulMode == kModeLeaveOut && ulBlockFilter == 0)
        ulMode = kModePassOn;
    if (ulMode == kModeLeaveOut)
        return QZR_IGNORE;
    if (ulMode == kModePassOn)
        return QZR_OK;

    IQZSourceHandler* pHandler = nullptr;
    if (kind == StreamKind::Video && ulMode == kModeDepacketize) {
        res = CreateVideoDepacker(&pHandler, pContext);
    } else if (bMarked) {
        return QZR_OK;
    } else if (kind == StreamKind::Audio) {
        res = CreateAudioDecoder(&pHandler, pContext);
    } else if (kind == StreamKind::Video) {
        res = CreateVideoDecoder(&pHandler, pContext);
    } else {
        res = CreateDecoderByMimeType(&pHandler, pContext, mime.c_str());
    }

    if (QZ_FAILED(res) && res != QZR_IGNORE) {
        QZReleaseAndNull(pHandler);
        return res;
    }
    if (res == QZR_OK && !pHandler)
        res = bMarked || ulBlockFilter == 0 ? QZR_OK : QZR_IGNORE;
    if (ppHandler && pHandler) {
        pHandler->AddRef();
        *ppHandler = pHandler;
    }
    QZReleaseAndNull(pHandler);
    return res;
}

QZRESULT CSourceDecoderSelector::CreateAudioDecoder(IQZSourceHandler** ppHandler, IUnknown* pContext)
{
    *ppHandler = nullptr;
    return CAudioSourceHandler::Create(ppHandler, pContext);
}

QZRESULT CSourceDecoderSelector::CreateVideoDecoder(IQZSourceHandler** ppHandler, IUnknown* pContext)
{
    *ppHandler = nullptr;
    return CVideoSourceHandler::Create(ppHandler, pContext);
}

QZRESULT CSourceDecoderSelector::CreateVideoDepacker(IQZSourceHandler** ppHandler, IUnknown* pContext)
{
    *ppHandler = nullptr;
    return CVideoSourceDepacketizer::Create(ppHandler, pContext);
}

QZRESULT CSourceDecoderSelector::CreateDecoderByMimeType(IQZSourceHandler** ppHandler, IUnknown*, const char*)
{
    *ppHandler = nullptr;
    return QZR_OK;
}
