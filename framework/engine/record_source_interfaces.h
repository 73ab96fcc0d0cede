// A record source from the application's record service: it is written a source's file
// header, stream headers and packets, and can read them back through a format response.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZRecordSource = {0x5A24F6AF, 0x1742, 0x457F, {0xB6, 0xC6, 0x9C, 0x5D, 0xFE, 0x11, 0x37, 0xFC}};

// Times in milliseconds. Headers and packets handed to it are borrowed.
class IQZRecordSource : public IUnknown {
public:
    virtual QZRESULT OnFileHeader(IQZValues* pHeader) = 0;
    virtual QZRESULT OnStreamHeader(IQZValues* pHeader) = 0;
    // QZR_RETRY: the packet cannot be taken yet.
    virtual QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) = 0;
    virtual QZRESULT OnEndOfPackets() = 0;
    virtual QZRESULT Flush() = 0;
    // The response through which the recording is read back.
    virtual QZRESULT SetFormatResponse(IQZFormatResponse* pResponse) = 0;
    // The response with one reference for the caller.
    virtual QZRESULT GetFormatResponse(IQZFormatResponse*& pResponse) = 0;
    virtual QZRESULT GetFileHeader() = 0;
    virtual QZRESULT GetStreamHeader(uint16_t unStreamNumber) = 0;
    // The packet arrives through the format response's PacketReady.
    virtual QZRESULT GetPacket(uint16_t unStreamNumber) = 0;
    virtual QZRESULT Seek(uint32_t ulTime) = 0;
    virtual QZRESULT Pause() = 0;
    virtual QZRESULT SetSource(IUnknown* pSource) = 0;

protected:
    ~IQZRecordSource() = default;
};
