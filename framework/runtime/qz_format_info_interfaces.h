// What a file format may offer beside its headers and packets: the playable duration of the
// bytes a progressive download has brought, the choice among bit-rate variants of a file, and
// the answers live resending asks for.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZMediaBytesToMediaDur = {0x6B0E2F41, 0x8C3D, 0x4A57, {0x91, 0x2E, 0x5D, 0x73, 0xA0, 0x1C, 0x44, 0x9B}};
inline constexpr GUID IID_IQZBandwidthNegotiator = {0x2D94C6E7, 0x13AF, 0x4E08, {0xB5, 0x6A, 0x07, 0xC8, 0x3E, 0x91, 0x2F, 0x60}};
inline constexpr GUID IID_IQZLiveFileFormatInfo = {0xA47F1B35, 0x6E2C, 0x4D19, {0x8F, 0x03, 0xC2, 0x5B, 0x98, 0x7E, 0x31, 0xD4}};

// The format does not handle the data type asked about.
inline constexpr QZRESULT QZR_SE_DATATYPE_UNSUPPORTED = static_cast<QZRESULT>(0x80041918u);

class IQZMediaBytesToMediaDur : public IUnknown {
public:
    // The playable duration (ms) of the file's first ullOffset bytes; 0xFFFFFFFF when unknown.
    virtual QZRESULT ConvertFileOffsetToDur(uint64_t ullOffset, uint64_t ullFileSize, uint32_t& ulDuration) = 0;
    virtual QZRESULT GetFileDuration(uint64_t ullFileSize, uint32_t& ulDuration) = 0;

protected:
    ~IQZMediaBytesToMediaDur() = default;
};

class IQZBandwidthNegotiator : public IUnknown {
public:
    // "CodecCount" and, per index i, "Codec.%03ld" and "File.%03ld" buffers.
    virtual QZRESULT SetBandwidthInfo(IQZValues* pValues) = 0;

protected:
    ~IQZBandwidthNegotiator() = default;
};

class IQZLiveFileFormatInfo : public IUnknown {
public:
    virtual QZRESULT VerifyFileCompatibility(IQZValues* pFileHeader1, IQZValues* pFileHeader2) = 0;
    virtual QZRESULT VerifyStreamCompatibility(IQZValues* pStreamHeader1, IQZValues* pStreamHeader2) = 0;
    virtual bool IsLiveResendRequired(uint16_t unStreamNumber) = 0;
    virtual QZRESULT GetResendBitrate(uint16_t unStreamNumber, uint32_t& ulBitrate) = 0;
    virtual QZRESULT GetResendDuration(IQZPacket* pPacket, uint32_t& ulDuration) = 0;
    // The packet to resend, with one reference for the caller.
    virtual QZRESULT FormResendPacket(IQZPacket* pPacket, IQZPacket*& pResendPacket) = 0;

protected:
    ~IQZLiveFileFormatInfo() = default;
};
