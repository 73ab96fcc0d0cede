// Time offsetting of Vistrel-family packets: the video payload's own frame timestamps move with
// the packet time, and CTWPacketTimeOffsetHandler rebuilds video, event and image-map packets
// with every time inside them shifted. The container reader reaches the two video functions
// and the handler through the table that InstallVistrelTimestampOps fills.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class CTWPacketTimeOffsetHandler : public IQZPacketTimeOffsetHandler, public CQZBaseCountingObject {
public:
    explicit CTWPacketTimeOffsetHandler(IUnknown* outer);
    CTWPacketTimeOffsetHandler(const CTWPacketTimeOffsetHandler&) = delete;
    CTWPacketTimeOffsetHandler& operator=(const CTWPacketTimeOffsetHandler&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IQZPacketTimeOffsetHandlerResponse* pResponse, IQZValues* pStreamHeader,
                  IUnknown* pContext) override;
    QZRESULT SetTimeOffset(uint32_t ulOffset, bool bAdd) override;
    QZRESULT HandlePacket(IQZPacket* pPacket) override;

    // TRUE when a video payload carries frame timestamps of its own: packed frames (kind 3),
    // or a last piece (kind 2) with frames behind it.
    static bool HasInternalTimestamps(const uint8_t* pData, uint32_t ulSize);
    // Copies the payload into pDest (capacity ulDestSize), every packed frame's timestamp moved
    // by the offset; ulWritten = bytes written. The new headers may be longer, so callers give
    // twice the source size. QZR_CORRUPT_FILE (nothing usable written) for a header or frame
    // that runs past the source or a destination too small for the result.
    static QZRESULT OffsetInternalTimestamps(const uint8_t* pSource, uint32_t ulSize, uint32_t ulPacketTime,
                                             uint32_t ulOffset, bool bAdd, uint8_t* pDest, uint32_t ulDestSize,
                                             uint32_t& ulWritten);

private:
    virtual ~CTWPacketTimeOffsetHandler();
    uint32_t Shift(uint32_t t) const { return addOffset ? t + offset : t - offset; }
    QZRESULT HandleVideoPacket(IQZPacket* pPacket);
    QZRESULT HandleEventPacket(IQZPacket* pPacket, uint16_t unSequenceAdd);
    QZRESULT HandleImageMapPacket(IQZPacket* pPacket, uint16_t unSequenceAdd);
    // A new packet of the given fields (one reference for the caller), or null.
    IQZPacket* MakePacket(IQZBuffer* pBuffer, IQZPacket* pFrom, uint32_t ulTime);
    IQZBuffer* MakeBuffer(const uint8_t* pData, uint32_t ulSize);
    void Deliver(IQZPacket* pPacket);

    IUnknown* outer;
    IUnknown* context = nullptr;
    IQZCommonClassFactory* classFactory = nullptr;
    IQZPacketTimeOffsetHandlerResponse* response = nullptr;
    uint32_t offset = 0;
    bool addOffset = false;
    std::vector<IQZValues*> streamHeaders;
    std::vector<uint32_t> packetsSent;
};

// Fills the container reader's table with the functions above.
void InstallVistrelTimestampOps();
