// The reverting of data that a server converted for transport: the reverter plug-in's
// interface (outside this system), the interface it answers through, the packet path's
// filter interface, and the protocol adapter's callbacks of the revert controller.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZDataRevert = {0x474E2942, 0x14E8, 0x433B, {0xAB, 0xB8, 0xFB, 0x88, 0x98, 0xB1, 0x5C, 0x4A}};
inline constexpr GUID IID_IQZDataRevertResponse = {0x6ADF3C9A, 0xCD34, 0x4A00, {0xA9, 0x2C, 0x4D, 0xD0, 0xFA, 0xC0, 0xE0, 0x96}};

// One stage of a source's packet path.
class RawPacketFilter : public IUnknown {
public:
    virtual QZRESULT FilterPacket(IQZPacket* pPacket) = 0;
    // The next stage (not held).
    virtual QZRESULT SetFilterResponse(RawPacketFilter* pNext) = 0;

protected:
    ~RawPacketFilter() = default;
};

// How a reverter answers; the statuses are not looked at, and an answer without a header or
// packet leaves the one the reverter was given in place.
class IQZDataRevertResponse : public IUnknown {
public:
    virtual QZRESULT DataRevertInitDone(QZRESULT status) = 0;
    virtual QZRESULT RevertedFileHeaderReady(QZRESULT status, IQZValues* pHeader) = 0;
    virtual QZRESULT RevertedStreamHeaderReady(QZRESULT status, IQZValues* pHeader) = 0;
    virtual QZRESULT RevertedDataReady(QZRESULT status, IQZPacket* pPacket) = 0;
    // Control data from the reverter for the server.
    virtual QZRESULT SendControlBuffer(IQZBuffer* pBuffer) = 0;

protected:
    ~IQZDataRevertResponse() = default;
};

// A reverter plug-in ("PluginType" "PLUGIN_REVERTER", "ReverterMime" the conversion it undoes).
class IQZDataRevert : public IUnknown {
public:
    virtual QZRESULT StartRevert(IQZDataRevertResponse* pResponse) = 0;
    virtual QZRESULT RevertFileHeader(IQZValues* pHeader) = 0;
    virtual QZRESULT RevertStreamHeader(IQZValues* pHeader) = 0;
    virtual QZRESULT RevertPacket(IQZPacket* pPacket) = 0;
    // Control data from the server.
    virtual QZRESULT RevertControlBuffer(IQZBuffer* pBuffer) = 0;

protected:
    ~IQZDataRevert() = default;
};

// The protocol adapter's side of the revert controller.
class DataRevertControllerResponse {
public:
    // The headers as they are to be used (IQZValues items); reverted tells whether a reverter
    // restored them.
    virtual QZRESULT RevertHeadersDone(IQZValues* pFileHeader, CQZSimpleList* pStreamHeaders, IQZValues* pValues,
                                       bool bReverted) = 0;
    virtual QZRESULT SendControlBuffer(IQZBuffer* pBuffer) = 0;

protected:
    ~DataRevertControllerResponse() = default;
};
