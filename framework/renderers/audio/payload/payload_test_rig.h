// The payload formats' test rig: a fake media platform for buffers and packets, stream headers
// with text properties, RTP and plain packets, and the media packets a format gives out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/renderers/audio/payload/mp4a_payload_format.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_packet.h"
#include "tests/support/engine/fake_media_platform.h"

namespace payload_test {

struct Unit {
    std::vector<uint8_t> bytes;
    uint32_t time = 0;
    uint32_t flags = 0;
    // The unit's bytes lie in a buffer of their own.
    bool ownBuffer = false;
};

class PayloadRig {
public:
    PayloadRig() { platform = engine_test::FakeMediaPlatform::Make(); }
    ~PayloadRig()
    {
        for (IQZValues* header : headers)
            header->Release();
        platform->Close();
        platform->Release();
    }
    PayloadRig(const PayloadRig&) = delete;
    PayloadRig& operator=(const PayloadRig&) = delete;

    IQZValues* Header(const std::vector<std::pair<const char*, std::string>>& texts,
                      const std::vector<std::pair<const char*, uint32_t>>& numbers = {})
    {
        IQZValues* header = nullptr;
        CreateValuesCCF(header, platform);
        for (const auto& [name, value] : texts) {
            IQZBuffer* text = nullptr;
            CreateStringBufferCCF(text, value.c_str(), platform);
            header->SetPropertyCString(name, text);
            text->Release();
        }
        for (const auto& [name, value] : numbers)
            header->SetPropertyULONG32(name, value);
        headers.push_back(header);
        return header;
    }
    IQZBuffer* Buffer(const std::vector<uint8_t>& bytes)
    {
        IQZBuffer* buffer = nullptr;
        CreateBufferCCF(buffer, platform);
        buffer->Set(bytes.data(), uint32_t(bytes.size()));
        return buffer;
    }
    // An RTP packet (one reference for the caller); rule 1 marks the end of a group.
    IQZPacket* RtpPacket(const std::vector<uint8_t>& bytes, uint32_t ulRtpTime, uint16_t unRule, uint32_t ulMs = 0)
    {
        auto* packet = new CQZRTPPacket;
        packet->AddRef();
        IQZBuffer* buffer = Buffer(bytes);
        packet->SetRTP(buffer, ulMs, ulRtpTime, 0, 0, unRule);
        buffer->Release();
        return packet;
    }
    IQZPacket* PlainPacket(const std::vector<uint8_t>& bytes, uint32_t ulMs)
    {
        auto* packet = new CQZPacket;
        packet->AddRef();
        IQZBuffer* buffer = Buffer(bytes);
        packet->Set(buffer, ulMs, 0, 0, 0);
        buffer->Release();
        return packet;
    }
    IQZPacket* LostPacket(uint32_t ulMs)
    {
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(nullptr, ulMs, 0, 0, 0);
        packet->SetAsLost();
        return packet;
    }
    // Every media packet the format gives now, and the result that ended the run.
    static std::vector<Unit> Drain(IMP4APayloadFormat* format, QZRESULT* pEnd = nullptr)
    {
        std::vector<Unit> out;
        for (;;) {
            CMediaPacket* packet = nullptr;
            const QZRESULT res = format->CreateMediaPacket(packet);
            if (QZ_FAILED(res) || !packet || res != QZR_OK) {
                if (pEnd)
                    *pEnd = res;
                return out;
            }
            Unit unit;
            unit.bytes.assign(packet->data, packet->data + packet->dataSize);
            unit.time = packet->time;
            unit.flags = packet->flags;
            auto* buffer = (packet->flags & MDPCKT_USES_IQZBUFFER_FLAG) ? static_cast<IQZBuffer*>(packet->buffer)
                                                                         : nullptr;
            unit.ownBuffer = buffer && buffer->GetBuffer() == packet->data && buffer->GetSize() == packet->dataSize;
            out.push_back(std::move(unit));
            CMediaPacket::DeletePacket(packet);
        }
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    std::vector<IQZValues*> headers;
};

// Bytes of the given size, each the value.
inline std::vector<uint8_t> Filled(size_t ulSize, uint8_t ucValue) { return std::vector<uint8_t>(ulSize, ucValue); }

} // namespace payload_test
