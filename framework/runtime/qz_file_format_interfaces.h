// File formats: the object that reads a file's headers and packets (answering every request
// through its format response, possibly before the call returns), and the packet time-offset
// handler some formats offer to move packet times.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZFileFormatObject = {0x00000F00, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFormatResponse = {0x00000F01, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZPacketTimeOffsetHandler = {0xD26E731A, 0xB8A4, 0x463B, {0xA4, 0xDD, 0xBF, 0xAD, 0x69, 0x7A, 0x34, 0xFF}};
inline constexpr GUID IID_IQZPacketTimeOffsetHandlerResponse = {0xB3A2192C, 0xE296, 0x4EFE, {0x84, 0xA8, 0xA6, 0xB4, 0xCD, 0xFF, 0xB4, 0x32}};

// The consumer side of a file format. Headers and packets are borrowed: a receiver that keeps
// one adds its own reference.
class IQZFormatResponse : public IUnknown {
public:
    virtual QZRESULT InitDone(QZRESULT status) = 0;
    virtual QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) = 0;
    virtual QZRESULT SeekDone(QZRESULT status) = 0;
    virtual QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) = 0;
    virtual QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) = 0;
    virtual QZRESULT StreamDone(uint16_t unStreamNumber) = 0;

protected:
    ~IQZFormatResponse() = default;
};

// Times in milliseconds. GetFileHeader, GetStreamHeader, GetPacket and Seek are answered
// through the response given to InitFileFormat.
class IQZFileFormatObject : public IUnknown {
public:
    // Three null-terminated lists of texts owned by the format: the MIME types, extensions and
    // open-dialog names it claims.
    virtual QZRESULT GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                                       const char**& ppFileOpenNames) = 0;
    virtual QZRESULT InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse,
                                    IQZFileObject* pFileObject) = 0;
    virtual QZRESULT GetFileHeader() = 0;
    virtual QZRESULT GetStreamHeader(uint16_t unStreamNumber) = 0;
    virtual QZRESULT GetPacket(uint16_t unStreamNumber) = 0;
    virtual QZRESULT Seek(uint32_t ulTime) = 0;
    virtual QZRESULT Close() = 0;

protected:
    ~IQZFileFormatObject() = default;
};

class IQZPacketTimeOffsetHandlerResponse : public IUnknown {
public:
    // The packet is borrowed.
    virtual QZRESULT TimeOffsetPacketReady(IQZPacket* pPacket) = 0;

protected:
    ~IQZPacketTimeOffsetHandlerResponse() = default;
};

// Moves the times of a stream's packets by an offset; the moved packets come back through the
// response given to Init.
class IQZPacketTimeOffsetHandler : public IUnknown {
public:
    virtual QZRESULT Init(IQZPacketTimeOffsetHandlerResponse* pResponse, IQZValues* pStreamHeader,
                          IUnknown* pContext) = 0;
    // bPlus: later by the offset, else earlier.
    virtual QZRESULT SetTimeOffset(uint32_t ulOffset, bool bPlus) = 0;
    virtual QZRESULT HandlePacket(IQZPacket* pPacket) = 0;

protected:
    ~IQZPacketTimeOffsetHandler() = default;
};
