// TWXPayloadFormat: the depacketizer of the Vistrel renderer. The video format gives it the
// stream header and every stream packet and takes whole coded frames out of it as frame
// records ready for the decoder. It owns the stream header reader and the reassembler.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/codecs/interface/codec_records.h"
#include "framework/runtime/buffer_memory_allocator.h"
#include "framework/runtime/frame_allocator_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_payload_format_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"
#include "framework/video/vistrel/tw_unpack.h"
#include "framework/video/vistrel/twx_header.h"

class TWXPayloadFormat : public IQZPayloadFormatObject {
public:
    explicit TWXPayloadFormat(IQZ20MemoryAllocator* frameAllocator);
    TWXPayloadFormat(const TWXPayloadFormat&) = delete;
    TWXPayloadFormat& operator=(const TWXPayloadFormat&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IUnknown* context, int packetizeMode) override;
    QZRESULT Close() override;
    QZRESULT Reset() override;
    QZRESULT SetStreamHeader(IQZValues* header) override;
    QZRESULT GetStreamHeader(IQZValues*& header) override;
    QZRESULT SetPacket(IQZPacket* packet) override;
    QZRESULT GetPacket(IQZPacket*& packet) override;
    QZRESULT Flush() override;

    bool IsCorvanta() const;
    void SetKeyFrameMode(bool value);
    void SetVelocity(int32_t value);
    bool IsKeyFramePacket(IQZPacket* packet) const;
    bool IsFirstKeyFramePacket(IQZPacket* packet) const;
    QZRESULT CreateQZCodecPacket(QZCODEC_DATA*& out);
    void DisposeQZCodecPacket(QZCODEC_DATA* record);
    QZRESULT ResetPacketAssembler();

    // The host-order copy of the chosen coded-format record, and its size.
    const uint8_t* UnpackedHeader() const { return unpackedHeader.get(); }
    uint32_t UnpackedHeaderSize() const { return unpackedHeaderSize; }
    const CTWXHeader* Header() const { return header.get(); }
    // The allocator that lends out packet memory (each lent buffer holds a reference on it).
    CQZBufferMemoryAllocator* PacketAllocator() const { return packetAllocator; }

private:
    virtual ~TWXPayloadFormat();
    void _Close();
    QZRESULT SetAssemblerPacket(IQZPacket* packet);
    QZRESULT SetAssemblerHeader(IQZValues* header);

    IUnknown* context = nullptr;
    IQZCommonClassFactory* classFactory = nullptr;
    IQZ20MemoryAllocator* frameAllocator;
    CQZBufferMemoryAllocator* packetAllocator = nullptr;
    std::unique_ptr<CTWXHeader> header;
    IQZValues* streamHeader = nullptr;
    std::unique_ptr<uint8_t[]> unpackedHeader;
    uint32_t unpackedHeaderSize = 0;
    std::unique_ptr<CTWUnPack> unpack;
    uint16_t packetCount = 0;
    bool flushed = false;
    int packetizeMode = 0;
    bool relativeTimes = false;
    uint32_t zeroTimeOffset = 0;
    int32_t velocity = 100;
    bool keyFrameMode = false;
};
