// What renderers see of an audio stream: writing timed PCM, pre-mix hooks, dry notifications
// (the stream asking for more data), the stream's controls, and the time mapping that
// audio-family renderers use to turn played bytes back into their own timestamps.
#pragma once

#include <cstdint>

#include "framework/audio/audio_services.h"
#include "framework/runtime/unknown.h"

class IQZVolume;

inline constexpr GUID IID_IQZAudioStream = {0x1E6B0F52, 0x8A3D, 0x4C07, {0xB1, 0x5E, 0x2F, 0x93, 0x60, 0xA4, 0x7C, 0x11}};
inline constexpr GUID IID_IQZAudioStream2 = {0x6F2A9D14, 0x0B7E, 0x47C3, {0x8E, 0x25, 0x94, 0x1C, 0xD7, 0x3B, 0x60, 0x2A}};
inline constexpr GUID IID_IQZAudioStream3 = {0xA83C5E71, 0x4D19, 0x4B6A, {0x9F, 0x02, 0x6E, 0xB8, 0x15, 0xC4, 0x27, 0x93}};
inline constexpr GUID IID_IQZAuvelaSync = {0x3B9E7C20, 0x61F4, 0x4A8D, {0xA2, 0x47, 0x5D, 0x0E, 0x9C, 0x81, 0xB3, 0x6F}};
inline constexpr GUID IID_IQZDryNotification = {0xD0476A3E, 0x2C85, 0x49B1, {0x83, 0x6C, 0x07, 0xF2, 0xAE, 0x59, 0x14, 0xD8}};

// Answered by a renderer that decodes more when its stream runs short.
class IQZDryNotification : public IUnknown {
public:
    // ulCurrentStreamTime: the time of the first missing sample (ms, the renderer's 32-bit
    // timeline); ulMinimumDurationRequired: how much is missing, rounded up (ms). QZR_WOULD_BLOCK
    // when it cannot give data now.
    virtual QZRESULT OnDryNotification(uint32_t ulCurrentStreamTime, uint32_t ulMinimumDurationRequired) = 0;

protected:
    ~IQZDryNotification() = default;
};

class IQZAudioStream : public IUnknown {
public:
    // The renderer's PCM format and its stream header.
    virtual QZRESULT Init(const QZAudioFormat& format, IQZValues* pHeader) = 0;
    virtual QZRESULT Write(QZAudioData* pData) = 0;
    virtual QZRESULT AddPreMixHook(IQZAudioHook* pHook, bool bDisableWrite) = 0;
    virtual QZRESULT RemovePreMixHook(IQZAudioHook* pHook) = 0;
    virtual QZRESULT AddDryNotification(IQZDryNotification* pSink) = 0;
    virtual IQZValues* GetStreamInfo() = 0;
    // The stream's volume object with a reference, or null.
    virtual IQZVolume* GetAudioVolume() = 0;

protected:
    ~IQZAudioStream() = default;
};

class IQZAudioStream2 : public IUnknown {
public:
    virtual QZRESULT RemoveDryNotification(IQZDryNotification* pSink) = 0;
    virtual QZRESULT GetAudioFormat(QZAudioFormat* pFormat) = 0;

protected:
    ~IQZAudioStream2() = default;
};

class IQZAudioStream3 : public IUnknown {
public:
    virtual QZRESULT Stop() = 0;
    virtual QZRESULT Pause() = 0;
    virtual QZRESULT Resume() = 0;
    virtual QZRESULT Flush() = 0;
    virtual QZRESULT Rewind() = 0;
    virtual QZRESULT Reconfig(IQZValues* pHeader) = 0;
    virtual bool IsResumed() = 0;
    virtual bool IsRewound() = 0;

protected:
    ~IQZAudioStream3() = default;
};

class IQZAuvelaSync : public IUnknown {
public:
    virtual QZRESULT Register() = 0;
    virtual QZRESULT UnRegister() = 0;
    // ulBytes is not used; ulTimestamp is the renderer's time of the data it writes next.
    virtual QZRESULT FudgeTimestamp(uint32_t ulBytes, uint32_t ulTimestamp) = 0;

protected:
    ~IQZAuvelaSync() = default;
};
