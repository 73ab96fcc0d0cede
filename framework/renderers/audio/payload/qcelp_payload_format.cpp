/*
 * Checks the stream's MIME type, takes the decoder settings from its descriptor, then feeds
 * packets to the depacketizer with their millisecond times turned into sample ticks. Frames come
 * back through the base class's static OnFrame callback, so SetPacket itself returns only a
 * status. SetStreamHeader must run before packets are fed, since it hands the depacketizer its
 * callback and frame duration.
 */
#include "framework/renderers/audio/payload/qcelp_payload_format.h"

#include <strings.h>

#include <string>

#include "framework/codecs/audio/mpeg4/mp4_descriptors.h"

using Coord = CQZTimestampConverterFXP;

QZRESULT CQCELPPayloadFormat::Build(IMP4APayloadFormat*& pOut) { return BuildPayloadFormat<CQCELPPayloadFormat>(pOut); }

CQCELPPayloadFormat::CQCELPPayloadFormat() : CFrameQueuePayloadFormat(8000)
{
    m_converter.ReInit(Coord::CT_MILLISECONDS, m_ulTimeBase, 0);
}

QZRESULT CQCELPPayloadFormat::QueryInterface(const GUID& iid, void** out)
{
    return PayloadFormatQueryInterface(this, iid, out);
}

QZRESULT CQCELPPayloadFormat::Reset()
{
    const QZRESULT res = m_depack.Reset();
    DropQueuedPackets();
    return res;
}

QZRESULT CQCELPPayloadFormat::SetStreamHeader(IQZValues* pHeader)
{
    IQZBuffer* mime = nullptr;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyCString("MimeType", mime)) || !mime)
        return QZR_UNEXPECTED;
    std::string type(reinterpret_cast<const char*>(mime->GetBuffer()), mime->GetSize());
    mime->Release();
    // The buffer's size may count a terminator or bytes after it; cutting at the first NUL keeps
    // them out of the string.
    type.resize(strnlen(type.c_str(), type.size()));
    if (strcasecmp(type.c_str(), "audio/QCELP") != 0)
        return QZR_UNEXPECTED;
    IQZBuffer* opaque = nullptr;
    if (QZ_SUCCEEDED(pHeader->GetPropertyBuffer("OpaqueData", opaque)) && opaque) {
        ES_Descriptor descriptor;
        const uint8_t* cursor = opaque->GetBuffer();
        uint32_t remaining = opaque->GetSize();
        // The descriptor is optional: if it is absent or does not unpack, setup goes on and the
        // profile and header bytes stay as they were.
        if (QZ_SUCCEEDED(descriptor.Unpack(cursor, remaining, 0)) && descriptor.decoderConfig) {
            m_ucObjectProfile = descriptor.decoderConfig->objectTypeIndication;
            const auto& info = descriptor.decoderConfig->decoderSpecificInfo;
            if (info && info->bytes)
                m_header.assign(info->bytes.get(), info->bytes.get() + info->length);
        }
        opaque->Release();
    }
    // The void* carries the base-class pointer because the callback belongs to the base.
    const QZRESULT res = m_depack.Init(&CFrameQueuePayloadFormat::OnFrame, static_cast<CFrameQueuePayloadFormat*>(this), m_pFactory);
    // Counted in samples: 160 at 8000 Hz is 20 ms.
    m_depack.SetFrameDuration(160);
    return res;
}

QZRESULT CQCELPPayloadFormat::SetPacket(IQZPacket* pPacket)
{
    if (!pPacket)
        return QZR_POINTER;
    // A lost packet is handled before its buffer is asked for; only the count is passed on, not
    // its time.
    if (pPacket->IsLost()) {
        m_depack.OnLoss(1);
        return QZR_OK;
    }
    IQZBuffer* buffer = pPacket->GetBuffer();
    if (!buffer)
        return QZR_FAIL;
    const uint32_t time = m_converter.timeConvert(pPacket->GetTime(), Coord::FIRST, Coord::SECOND);
    const QZRESULT res = m_depack.OnPacket(time, buffer->GetBuffer(), buffer->GetSize());
    buffer->Release();
    return res;
}

QZRESULT CQCELPPayloadFormat::Flush()
{
    m_depack.Flush();
    return QZR_OK;
}

QZRESULT CQCELPPayloadFormat::SetSamplingRate(uint32_t ulRate)
{
    m_ulTimeBase = ulRate;
    m_converter.ReInit(Coord::CT_MILLISECONDS, ulRate, 0);
    m_depack.SetSampleRate(ulRate);
    return QZR_OK;
}

