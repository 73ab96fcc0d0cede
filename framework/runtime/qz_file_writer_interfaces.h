// The interfaces of a file writer: the writer a conversion hands its output to, the monitor
// the writer reports to, and the adviser it may consult about properties (opaque to the
// framework).
#pragma once

#include <cstdint>

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZFileWriter = {0x7D3A5E60, 0x21C4, 0x4B8F, {0xA6, 0x3E, 0x52, 0x19, 0xC0, 0x7B, 0x44, 0x01}};
inline constexpr GUID IID_IQZFileWriterMonitor = {
    0x7D3A5E61, 0x21C4, 0x4B8F, {0xA6, 0x3E, 0x52, 0x19, 0xC0, 0x7B, 0x44, 0x01}};
inline constexpr GUID IID_IQZPropertyAdviser = {0x7D3A5E62, 0x21C4, 0x4B8F, {0xA6, 0x3E, 0x52, 0x19, 0xC0, 0x7B, 0x44, 0x01}};

class IQZPropertyAdviser : public IUnknown {
protected:
    ~IQZPropertyAdviser() = default;
};

class IQZFileWriterMonitor : public IUnknown {
public:
    virtual QZRESULT OnStatus(QZRESULT status, IQZValues* pValues) = 0;
    // The writer starts a volume; the monitor may change its number.
    virtual QZRESULT OnVolumeInitiation(QZRESULT status, const char* pszVolumeName, uint32_t& ulVolumeNumber) = 0;
    // The writer can take packets.
    virtual QZRESULT OnPacketsReady(QZRESULT status) = 0;
    virtual QZRESULT OnVolumeCompletion(QZRESULT status, uint32_t ulVolumeNumber) = 0;
    // The writer has finished.
    virtual QZRESULT OnCompletion(QZRESULT status) = 0;

protected:
    ~IQZFileWriterMonitor() = default;
};

class IQZFileWriter : public IUnknown {
public:
    virtual QZRESULT GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                                       const char**& ppFileOpenNames) = 0;
    virtual QZRESULT InitFileWriter(IQZRequest* pRequest, IQZFileWriterMonitor* pMonitor,
                                    IQZPropertyAdviser* pAdviser) = 0;
    virtual QZRESULT Close() = 0;
    virtual QZRESULT Abort() = 0;
    virtual QZRESULT SetFileHeader(IQZValues* pHeader) = 0;
    virtual QZRESULT SetStreamHeader(IQZValues* pHeader) = 0;
    virtual QZRESULT SetProperties(IQZValues* pProperties) = 0;
    virtual QZRESULT SetPacket(IQZPacket* pPacket) = 0;
    virtual QZRESULT StreamDone(uint16_t unStreamNumber) = 0;

protected:
    ~IQZFileWriter() = default;
};
