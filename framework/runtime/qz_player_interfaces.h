// The engine's player, source and stream interfaces: the player a client drives and whose
// sources framework runtime services walk, a source's streams, a stream's header and renderers, whether a source
// allows saving, and a source's information log. The engine's classes implement them.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPlayer = {0x72FE4A56, 0x24AB, 0x408C, {0x80, 0x68, 0xE1, 0xA1, 0xD2, 0xDD, 0x77, 0x7B}};
inline constexpr GUID IID_IQZStreamSource = {0x0CD97ED5, 0x1752, 0x400E, {0xA3, 0xBF, 0x71, 0x03, 0x8C, 0xC3, 0x64, 0x06}};
inline constexpr GUID IID_IQZStream = {0xFF27D251, 0xFA60, 0x451A, {0xA5, 0xFB, 0xA6, 0x56, 0xEB, 0x2F, 0x19, 0x62}};
inline constexpr GUID IID_IQZPrivateStreamSource = {0x8B688721, 0x388B, 0x4EA1, {0x81, 0xAF, 0xC8, 0x93, 0x35, 0x11, 0x41, 0x02}};
inline constexpr GUID IID_IQZInfoLogger = {0xC11CFA52, 0x0459, 0x440E, {0xAA, 0xBC, 0x8A, 0x97, 0x41, 0x43, 0x2C, 0xB1}};

class IQZClientAdviseSink;

// The player a client drives, in slot order. Objects handed out carry one reference for the caller.
class IQZPlayer : public IUnknown {
public:
    virtual QZRESULT GetClientEngine(IUnknown*& pEngine) = 0;
    virtual bool IsDone() = 0;
    virtual bool IsLive() = 0;
    virtual uint32_t GetCurrentPlayTime() = 0;
    virtual QZRESULT OpenURL(const char* pszURL) = 0;
    virtual QZRESULT Begin() = 0;
    virtual QZRESULT Stop() = 0;
    virtual QZRESULT Pause() = 0;
    virtual QZRESULT Seek(uint32_t ulTime) = 0;
    virtual uint16_t GetSourceCount() = 0;
    // A failure for an index without a source.
    virtual QZRESULT GetSource(uint16_t unIndex, IUnknown*& pSource) = 0;
    virtual QZRESULT SetClientContext(IUnknown* pContext) = 0;
    virtual QZRESULT GetClientContext(IUnknown*& pContext) = 0;
    virtual QZRESULT AddAdviseSink(IQZClientAdviseSink* pSink) = 0;
    virtual QZRESULT RemoveAdviseSink(IQZClientAdviseSink* pSink) = 0;

protected:
    ~IQZPlayer() = default;
};

class IQZStreamSource : public IUnknown {
public:
    // True for a live source; a source that does not say is not live.
    virtual bool IsLive() { return false; }
    // The source's player (the caller owns the reference); a source without one fails.
    virtual QZRESULT GetPlayer(IQZPlayer*& pPlayer)
    {
        pPlayer = nullptr;
        return QZR_FAIL;
    }
    // The source's URL text, or null.
    virtual const char* GetURL() { return nullptr; }
    virtual uint16_t GetStreamCount() = 0;
    // The stream (answering IQZStream) for every index below GetStreamCount.
    virtual QZRESULT GetStream(uint16_t unIndex, IUnknown*& pStream) = 0;

protected:
    ~IQZStreamSource() = default;
};

// One stream of a source as its renderer sees it.
class IQZStream : public IUnknown {
public:
    // The source (the caller owns the reference; null when none).
    virtual QZRESULT GetSource(IQZStreamSource*& pSource) = 0;
    virtual uint16_t GetStreamNumber() = 0;
    // The header's "MimeType" text, owned by the header; null without one.
    virtual const char* GetStreamType() = 0;
    // The stream header, or null.
    virtual IQZValues* GetHeader() = 0;
    virtual QZRESULT ReportQualityOfService(uint32_t ulQuality) = 0;
    virtual QZRESULT ReportRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) = 0;
    virtual QZRESULT SetGranularity(uint32_t ulGranularity) = 0;
    virtual uint16_t GetRendererCount() = 0;
    virtual QZRESULT GetRenderer(uint16_t unIndex, IUnknown*& pRenderer) = 0;

protected:
    ~IQZStream() = default;
};

class IQZPrivateStreamSource : public IUnknown {
public:
    virtual bool IsSaveAllowed() = 0;

protected:
    ~IQZPrivateStreamSource() = default;
};

class IQZInfoLogger : public IUnknown {
public:
    // Adds a (type, data) pair to the source's information log.
    virtual QZRESULT LogInformation(const char* pszType, const char* pszData) = 0;

protected:
    ~IQZInfoLogger() = default;
};
