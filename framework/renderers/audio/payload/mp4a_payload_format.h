// The interface every MPEG-4 audio payload format offers (packets in, access units out as media
// packets, plus the decoder configuration it learned from the stream header), and the factory
// that picks the format for a stream by trying its builders in order.
#pragma once

#include <cstdint>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "framework/codecs/audio/interleave.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_payload_format_interface.h"
#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/video/media_packet.h"

// Media packet flags set by the payload formats.
inline constexpr uint32_t MP4A_FOLLOWS_LOSS = 0x02;
inline constexpr uint32_t MP4A_NO_TIME = 0x04;
inline constexpr uint32_t MP4A_CONFIG_CHANGED = 0x100;

class IMP4APayloadFormat : public IQZPayloadFormatObject {
public:
    virtual uint32_t GetBitstreamHeaderSize() = 0;
    virtual const uint8_t* GetBitstreamHeader() = 0;
    // 2: an AudioSpecificConfig-style configuration; 1: coded data the decoder learns from.
    virtual uint8_t GetBitstreamType() { return 2; }
    // The next access unit, owned by the caller (delete with CMediaPacket::DeletePacket).
    virtual QZRESULT CreateMediaPacket(CMediaPacket*& pOut) = 0;
    virtual QZRESULT SetSamplingRate(uint32_t ulRate) = 0;
    virtual QZRESULT SetAUDuration(uint32_t ulDuration) = 0;
    virtual QZRESULT SetTimeAnchor(uint32_t ulMs) = 0;
    virtual uint32_t GetTimeBase() = 0;
    virtual uint8_t GetObjectProfileIndication() { return 0; }

protected:
    ~IMP4APayloadFormat() = default;
};

class PayloadFormatFactory {
public:
    // Makes one format with one reference for the caller; QZR_OUTOFMEMORY when it cannot.
    using Builder = QZRESULT (*)(IMP4APayloadFormat*& pOut);

    void RegisterBuilder(Builder builder);
    // The first format that accepts Init and SetStreamHeader, with one reference; else
    // QZR_REQUEST_UPGRADE when a format asked for one, or QZR_FAIL.
    QZRESULT BuildFormat(IUnknown* pContext, bool bPacketizer, IQZValues* pHeader, IMP4APayloadFormat*& pOut) const;

private:
    std::vector<Builder> m_builders;
};

// Makes a format with one reference for the caller.
template <typename Format>
QZRESULT BuildPayloadFormat(IMP4APayloadFormat*& pOut)
{
    pOut = new (std::nothrow) Format;
    if (!pOut)
        return QZR_OUTOFMEMORY;
    pOut->AddRef();
    return QZR_OK;
}

// A format's QueryInterface: IUnknown and IQZPayloadFormatObject.
QZRESULT PayloadFormatQueryInterface(IMP4APayloadFormat* pFormat, const GUID& iid, void** out);

// The header's text property, and whether it is there (the text is empty when not).
std::string PayloadHeaderText(IQZValues* pHeader, const char* pszName, bool& bFound);
// The header's number property, 0 when it is not there.
uint32_t PayloadHeaderNumber(IQZValues* pHeader, const char* pszName);
// The bytes of a format parameter's hexadecimal "config" text (a final unpaired digit dropped,
// none for text shorter than two digits); on a failure of the text, none and the failure.
QZRESULT FmtpConfigBytes(std::string text, std::vector<uint8_t>& out);

// Copies the bytes into a buffer made through the factory and queues them as a media packet at
// the time (flagged when it follows a loss); nothing is queued when the buffer cannot be made.
void QueueCopiedMediaPacket(std::deque<CMediaPacket*>& queue, IQZCommonClassFactory* pFactory, const uint8_t* pData,
                            uint32_t ulSize, uint32_t ulTime, bool bFollowsLoss);
