// The depacketizer interface: a stream header and stream packets go in, a rewritten stream
// header and any number of packets per input packet come out.
#pragma once

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPayloadFormatObject = {
    0x6D0F4B21, 0x3C7A, 0x4E58, {0x9A, 0x1D, 0x52, 0x0B, 0x7E, 0x44, 0xC1, 0x93}};

class IQZPayloadFormatObject : public IUnknown {
public:
    virtual QZRESULT Init(IUnknown* context, int packetizeMode) = 0;
    virtual QZRESULT Close() = 0;
    virtual QZRESULT Reset() = 0;
    virtual QZRESULT SetStreamHeader(IQZValues* header) = 0;
    virtual QZRESULT GetStreamHeader(IQZValues*& header) = 0;
    virtual QZRESULT SetPacket(IQZPacket* packet) = 0;
    virtual QZRESULT GetPacket(IQZPacket*& packet) = 0;
    virtual QZRESULT Flush() = 0;

protected:
    ~IQZPayloadFormatObject() = default;
};
