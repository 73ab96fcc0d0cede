/*
 * Tries the registered builders in order until a format takes the stream, and gives the formats
 * shared tools for interface lookup, header properties, hexadecimal configuration text and packet
 * queueing. BuildFormat puts each candidate through Init and then SetStreamHeader, and releases
 * one that refuses either. The free functions keep no state between calls.
 */
#include "framework/renderers/audio/payload/mp4a_payload_format.h"

#include <optional>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/sources/mime_header.h"

void PayloadFormatFactory::RegisterBuilder(Builder builder)
{
    // A null builder is left out, so BuildFormat can call its entries without checking them.
    if (builder)
        m_builders.push_back(builder);
}

QZRESULT PayloadFormatFactory::BuildFormat(IUnknown* pContext, bool bPacketizer, IQZValues* pHeader,
                                           IMP4APayloadFormat*& pOut) const
{
    pOut = nullptr;
    bool upgrade = false;
    for (Builder build : m_builders) {
        IMP4APayloadFormat* format = nullptr;
        if (QZ_FAILED(build(format)) || !format)
            continue;
        if (QZ_SUCCEEDED(format->Init(pContext, bPacketizer ? 1 : 0))) {
            const QZRESULT res = format->SetStreamHeader(pHeader);
            if (QZ_SUCCEEDED(res)) {
                pOut = format;
                return QZR_OK;
            }
            // The request is only remembered while later builders are tried, so a format that
            // accepts the stream wins over an upgrade.
            upgrade = upgrade || res == QZR_REQUEST_UPGRADE;
        }
        format->Release();
    }
    return upgrade ? QZR_REQUEST_UPGRADE : QZR_FAIL;
}

QZRESULT PayloadFormatQueryInterface(IMP4APayloadFormat* pFormat, const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZPayloadFormatObject)) {
        *out = static_cast<IQZPayloadFormatObject*>(pFormat);
        pFormat->AddRef();
        return QZR_OK;
    }
    *out = nullptr;
    return QZR_NOINTERFACE;
}

std::string PayloadHeaderText(IQZValues* pHeader, const char* pszName, bool& bFound)
{
    const std::optional<std::string> text = CStringPropertyText(pHeader, pszName);
    bFound = text.has_value();
    return text.value_or("");
}

uint32_t PayloadHeaderNumber(IQZValues* pHeader, const char* pszName)
{
    uint32_t value = 0;
    // A caller cannot tell a missing property from one that is really 0.
    return QZ_SUCCEEDED(pHeader->GetPropertyULONG32(pszName, value)) ? value : 0;
}

QZRESULT FmtpConfigBytes(std::string text, std::vector<uint8_t>& out)
{
    out.clear();
    if (text.size() < 2)
        return QZR_OK;
    out.resize(text.size() / 2);
    // The text is cut to match the buffer: "121" gives one byte and is decoded as "12".
    text.resize(out.size() * 2);
    const QZRESULT res = HexStringToBinary(out.data(), uint32_t(out.size()), text.c_str());
    // Bytes decoded before the bad digit must not pass for a configuration.
    if (QZ_FAILED(res))
        out.clear();
    return res;
}

void QueueCopiedMediaPacket(std::deque<CMediaPacket*>& queue, IQZCommonClassFactory* pFactory, const uint8_t* pData,
                            uint32_t ulSize, uint32_t ulTime, bool bFollowsLoss)
{
    IQZBuffer* buffer = nullptr;
    if (QZ_FAILED(CreateAndSetBufferCCF(buffer, pData, ulSize, pFactory)) || !buffer) {
        if (buffer)
            buffer->Release();
        return;
    }
    auto* packet = new (std::nothrow) CMediaPacket;
    if (packet) {
        packet->SetBuffer(buffer, buffer->GetBuffer(), buffer->GetSize(), buffer->GetSize(), MDPCKT_USES_IQZBUFFER_FLAG);
        packet->time = ulTime;
        if (bFollowsLoss)
            packet->flags |= MP4A_FOLLOWS_LOSS;
        queue.push_back(packet);
    }
    // This function's own reference goes whether or not a packet was made.
    buffer->Release();
}
