// The interfaces between the audio session, its output devices, its volume object and the
// components that replace or watch the device.
#pragma once

#include <cstdint>

#include "framework/audio/audio_services.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZAudioDevice = {0x687E91AB, 0x2B72, 0x4FC7, {0xA7, 0x9D, 0x3B, 0x49, 0x21, 0xAB, 0x65, 0xCA}};
inline constexpr GUID IID_IQZOpaqueAudioDevice = {0x7622239C, 0x255C, 0x4DE0, {0x9D, 0x04, 0xD3, 0x84, 0x78, 0x82, 0xA3, 0xE4}};
inline constexpr GUID IID_IQZAudioDeviceDirectMode = {0xAD0219C1, 0x1A37, 0x4DCA, {0xB9, 0xD2, 0x83, 0x82, 0x42, 0x72, 0x6B, 0xB7}};
inline constexpr GUID IID_IQZAudioDeviceResponse = {0x2198EC31, 0xD50C, 0x436B, {0xB4, 0xF6, 0x37, 0x38, 0x44, 0xAD, 0x5F, 0x33}};
inline constexpr GUID IID_IQZAudioDeviceResponse2 = {0xE822E136, 0xEBE2, 0x47FB, {0xA0, 0x17, 0xF4, 0x4D, 0x13, 0x7B, 0x14, 0x82}};
inline constexpr GUID IID_IQZVolume = {0xD4874521, 0x6023, 0x4967, {0xB9, 0xEC, 0x80, 0x2C, 0x76, 0x73, 0xB9, 0x29}};
inline constexpr GUID IID_IQZVolumeAdviseSink = {0x92361149, 0xC885, 0x449F, {0x96, 0xF5, 0xA3, 0x45, 0x25, 0xA7, 0x7B, 0x17}};
inline constexpr GUID IID_IQZAudioDeviceManager = {0x9527A274, 0x5D89, 0x4889, {0x80, 0xC6, 0xC5, 0x65, 0x3A, 0x60, 0x76, 0x65}};
inline constexpr GUID IID_IQZAudioDeviceManager2 = {0x3D3654DC, 0x919B, 0x4BAC, {0xBE, 0x71, 0x85, 0xDF, 0x57, 0xFF, 0x5E, 0x18}};
inline constexpr GUID IID_IQZAudioHookManager = {0x59EC371D, 0xDE79, 0x431E, {0x9A, 0x69, 0x38, 0x69, 0x0B, 0x97, 0x8C, 0xB4}};
inline constexpr GUID IID_IQZAudioDeviceHookManager = {0x2039D820, 0xA0A8, 0x4FEB, {0x9A, 0x42, 0x2B, 0x1D, 0xD0, 0xAD, 0x97, 0x0A}};
inline constexpr GUID IID_IQZAudioResamplerManager = {0x2AD5C793, 0x5F9D, 0x43CC, {0x83, 0x28, 0x71, 0xA0, 0x13, 0xE5, 0xF4, 0x7B}};
inline constexpr GUID IID_IQZAudioResampler = {0xF69978A6, 0x5CD4, 0x4A5A, {0xB3, 0xBF, 0xAB, 0x8A, 0x18, 0xAF, 0x89, 0x45}};
inline constexpr GUID IID_IQZAudioMultiChannel = {0x5C1E0B7A, 0x3D42, 0x4E8F, {0x9B, 0x16, 0x72, 0xA4, 0xC3, 0x0D, 0x58, 0xE1}};
inline constexpr GUID IID_IQZAudioPushdown = {0x73D5D0D0, 0x9E7A, 0x4EF5, {0x83, 0xAD, 0x48, 0x38, 0x95, 0x8B, 0x47, 0xDB}};

// What a device reports to its owner: the time it has played, in ms.
class IQZAudioDeviceResponse : public IUnknown {
public:
    virtual QZRESULT OnTimeSync(uint32_t ulCurrentTime) = 0;

protected:
    ~IQZAudioDeviceResponse() = default;
};

// Changes made to a device from outside the program, and its errors.
class IQZAudioDeviceResponse2 : public IUnknown {
public:
    virtual QZRESULT OnDeviceVolumeChange(uint16_t uVolume) = 0;
    virtual QZRESULT OnDeviceMuteChange(bool bMute) = 0;
    virtual QZRESULT OnDeviceErrorOccurred(QZRESULT error) = 0;

protected:
    ~IQZAudioDeviceResponse2() = default;
};

// Where the mixed PCM leaves the framework.
class IQZAudioDevice : public IUnknown {
public:
    virtual QZRESULT Open(const QZAudioFormat* pFormat, IQZAudioDeviceResponse* pResponse) = 0;
    // bFlush drops what is queued; otherwise it is drained first.
    virtual QZRESULT Close(bool bFlush) = 0;
    virtual QZRESULT Resume() = 0;
    virtual QZRESULT Pause() = 0;
    // QZR_WOULD_BLOCK when the device cannot take the block now.
    virtual QZRESULT Write(const QZAudioData* pAudioData) = 0;
    // True when the device applies a volume in the given range.
    virtual bool InitVolume(uint16_t uMinVolume, uint16_t uMaxVolume) = 0;
    virtual QZRESULT SetVolume(uint16_t uVolume) = 0;
    virtual uint16_t GetVolume() = 0;
    // Drops what is queued and restarts the device time at 0.
    virtual QZRESULT Reset() = 0;
    virtual QZRESULT Drain() = 0;
    virtual QZRESULT CheckFormat(const QZAudioFormat* pFormat) = 0;
    virtual QZRESULT GetCurrentAudioTime(uint32_t& ulCurrentTime) = 0;

protected:
    ~IQZAudioDevice() = default;
};

// A device that takes compressed audio of a named type.
class IQZOpaqueAudioDevice : public IUnknown {
public:
    virtual QZRESULT Open(const QZAudioFormat* pFormat, IQZAudioDeviceResponse* pResponse, const char* pszOpaqueType,
                          IQZBuffer* pOpaqueData) = 0;

protected:
    ~IQZOpaqueAudioDevice() = default;
};

class IQZAudioDeviceDirectMode : public IUnknown {
public:
    virtual QZRESULT SetDirectMode(bool bDirect) = 0;

protected:
    ~IQZAudioDeviceDirectMode() = default;
};

class IQZVolumeAdviseSink : public IUnknown {
public:
    virtual QZRESULT OnVolumeChange(uint16_t uVolume) = 0;
    virtual QZRESULT OnMuteChange(bool bMute) = 0;

protected:
    ~IQZVolumeAdviseSink() = default;
};

// A volume (0 to 100) and mute, told to every advise sink.
class IQZVolume : public IUnknown {
public:
    virtual QZRESULT SetVolume(uint16_t uVolume) = 0;
    virtual uint16_t GetVolume() = 0;
    virtual QZRESULT SetMute(bool bMute) = 0;
    virtual bool GetMute() = 0;
    virtual QZRESULT AddAdviseSink(IQZVolumeAdviseSink* pSink) = 0;
    virtual QZRESULT RemoveAdviseSink(IQZVolumeAdviseSink* pSink) = 0;

protected:
    ~IQZVolume() = default;
};

// An outside device that takes the platform device's place, and the final hook that sees
// every block before it is written.
class IQZAudioDeviceManager : public IUnknown {
public:
    virtual QZRESULT Replace(IQZAudioDevice* pDevice) = 0;
    virtual QZRESULT Remove(IQZAudioDevice* pDevice) = 0;
    virtual QZRESULT SetFinalHook(IQZAudioHook* pHook) = 0;
    virtual QZRESULT RemoveFinalHook(IQZAudioHook* pHook) = 0;
    virtual QZRESULT GetAudioFormat(QZAudioFormat* pFormat) = 0;

protected:
    ~IQZAudioDeviceManager() = default;
};

class IQZAudioDeviceManager2 : public IUnknown {
public:
    virtual bool IsReplacedDevice() = 0;

protected:
    ~IQZAudioDeviceManager2() = default;
};

// Hooks that see every block written to the device.
class IQZAudioHookManager : public IUnknown {
public:
    virtual QZRESULT AddHook(IQZAudioHook* pHook) = 0;
    virtual QZRESULT RemoveHook(IQZAudioHook* pHook) = 0;

protected:
    ~IQZAudioHookManager() = default;
};

// Answered by a hook that takes PCM of more than two channels.
class IQZAudioMultiChannel : public IUnknown {
public:
    virtual bool SupportsMultiChannel() = 0;

protected:
    ~IQZAudioMultiChannel() = default;
};

enum _AudioDeviceHookType : uint32_t { AUDIO_DEVICE_HOOK_PRE = 0, AUDIO_DEVICE_HOOK_POST = 1 };

class IQZAudioDeviceHookManager : public IUnknown {
public:
    virtual QZRESULT AddAudioDeviceHook(IQZAudioHook* pHook, _AudioDeviceHookType type) = 0;
    virtual QZRESULT RemoveAudioDeviceHook(IQZAudioHook* pHook) = 0;
    virtual QZRESULT ProcessAudioDeviceHooks(IQZBuffer*& pBuffer, bool& bChanged) = 0;

protected:
    ~IQZAudioDeviceHookManager() = default;
};

// Converts 8-bit or 16-bit PCM of one format into 16-bit PCM of another.
class IQZAudioResampler : public IUnknown {
public:
    // Output bytes written.
    virtual uint32_t Resample(uint16_t* pInput, uint32_t ulInputBytes, uint16_t* pOutput) = 0;
    // Input samples needed for that many output samples.
    virtual uint32_t Requires(uint32_t ulOutputSamples) = 0;

protected:
    ~IQZAudioResampler() = default;
};

class IQZAudioResamplerManager : public IUnknown {
public:
    virtual QZRESULT CreateResampler(QZAudioFormat inFormat, QZAudioFormat& outFormat, IQZAudioResampler*& pResampler) = 0;

protected:
    ~IQZAudioResamplerManager() = default;
};

class IQZAudioPushdown : public IUnknown {
public:
    virtual QZRESULT SetAudioPushdown(uint32_t ulAudioPushdown) = 0;
    virtual QZRESULT GetAudioPushdown(uint32_t& ulAudioPushdown) = 0;

protected:
    ~IQZAudioPushdown() = default;
};
