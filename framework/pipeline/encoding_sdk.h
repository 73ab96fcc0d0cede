// The encoding library as the encoder stage speaks to it. Nothing in the system answers these
// interfaces: a library can only be handed in through the context (its object factory and
// sample provider, asked for by QueryInterface), and in the product nothing is.
#pragma once

#include <cstdint>

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_log_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZTObjectFactory = {0x7A3E5B20, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTPropertyBag = {0x7A3E5B21, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTEncodingJob = {0x7A3E5B22, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTEventSource = {0x7A3E5B23, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTEventSink = {0x7A3E5B24, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTInput = {0x7A3E5B25, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTPrefilter = {0x7A3E5B26, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTOutputProfile = {0x7A3E5B27, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTDestination = {0x7A3E5B28, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTMediaProfile = {0x7A3E5B29, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTAudience = {0x7A3E5B2A, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTStreamConfig = {0x7A3E5B2B, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTConfigurationAgent = {0x7A3E5B2C, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTMediaInputPin = {0x7A3E5B2D, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTAudioPinFormat = {0x7A3E5B2E, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTVideoPinFormat = {0x7A3E5B2F, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTTime = {0x7A3E5B30, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTSampleProvider = {0x7A3E5B31, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTMediaSample = {0x7A3E5B32, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTPacketSource = {0x7A3E5B33, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};
inline constexpr GUID IID_IQZTLogListener = {0x7A3E5B34, 0x6C19, 0x4F2A, {0x8D, 0x44, 0x1B, 0x93, 0x5E, 0x20, 0x7C, 0x01}};

enum EQZTEvent : uint32_t {
    eEventEncodingStarted = 0,
    eEventEncodingFinished = 1,
    eEventEncodeProgress = 6,
    eEventDestinationStarted = 120,
    eEventDestinationFinished = 122,
    eEventDestinationCanceled = 124,
};

enum EQZTAudioSampleFormat : uint32_t {
    eAudioSampleFormatUnknown = 0,
    eAudioSample8Bit = 517,
    eAudioSample16BitLittleEndian = 1032,
    eAudioSample16BitBigEndian = 1033,
};

enum EQZTAudioChannelFormat : uint32_t {
    eAudioChannelsUnknown = 0,
    eAudioChannelsMono = 1,
    eAudioChannelsStereo = 6,
    eAudioChannelsQuad = 23,
    eAudioChannelsFive = 103,
    eAudioChannelsFivePointOne = 111,
};

enum EQZTVideoColorFormat : uint32_t {
    eColorFormatRGB24 = 9,
    eColorFormatRGB32 = 11,
    eColorFormatI420 = 24,
    eColorFormatYV12 = 25,
    eColorFormatYVU9 = 26,
    eColorFormatYUY2 = 28,
    eColorFormatUYVY = 30,
};

// Every configurable object: named flags, numbers, doubles, texts and objects, and children.
class IQZTPropertyBag : public IUnknown {
public:
    virtual QZRESULT GetFlag(const char* pszName, int32_t& lValue) = 0;
    virtual QZRESULT SetFlag(const char* pszName, int32_t lValue) = 0;
    virtual QZRESULT GetNumber(const char* pszName, uint32_t& ulValue) = 0;
    virtual QZRESULT SetNumber(const char* pszName, uint32_t ulValue) = 0;
    virtual QZRESULT SetDouble(const char* pszName, double dValue) = 0;
    // The text stays valid as long as the object does.
    virtual QZRESULT GetText(const char* pszName, const char*& pszValue) = 0;
    virtual QZRESULT SetText(const char* pszName, const char* pszValue) = 0;
    // With one reference for the caller.
    virtual QZRESULT GetObject(const char* pszName, IUnknown*& pValue) = 0;
    virtual QZRESULT SetObject(const char* pszName, IUnknown* pValue) = 0;
    virtual QZRESULT AddChild(IUnknown* pChild) = 0;

protected:
    ~IQZTPropertyBag() = default;
};

class IQZTInput : public IQZTPropertyBag {
protected:
    ~IQZTInput() = default;
};
class IQZTPrefilter : public IQZTPropertyBag {
protected:
    ~IQZTPrefilter() = default;
};
class IQZTDestination : public IQZTPropertyBag {
protected:
    ~IQZTDestination() = default;
};
class IQZTMediaProfile : public IQZTPropertyBag {
protected:
    ~IQZTMediaProfile() = default;
};
class IQZTAudience : public IQZTPropertyBag {
protected:
    ~IQZTAudience() = default;
};
class IQZTStreamConfig : public IQZTPropertyBag {
protected:
    ~IQZTStreamConfig() = default;
};
class IQZTConfigurationAgent : public IQZTPropertyBag {
protected:
    ~IQZTConfigurationAgent() = default;
};

class IQZTOutputProfile : public IQZTPropertyBag {
public:
    virtual QZRESULT GetProfile(IQZTMediaProfile*& pProfile) = 0;
    virtual QZRESULT SetProfile(IQZTMediaProfile* pProfile) = 0;

protected:
    ~IQZTOutputProfile() = default;
};

class IQZTObjectFactory : public IUnknown {
public:
    virtual QZRESULT CreateObject(const GUID& iid, void** ppObject) = 0;
    virtual QZRESULT BuildObject(const GUID& iid, IQZTPropertyBag* pBag, void** ppObject, uint32_t ulReserved1,
                                 uint32_t ulReserved2) = 0;

protected:
    ~IQZTObjectFactory() = default;
};

class IQZTEventSink : public IUnknown {
public:
    // May be called on the library's own threads.
    virtual QZRESULT HandleEvent(EQZTEvent event, const uint32_t* pValue, const char* pszText, IUnknown* pObject) = 0;

protected:
    ~IQZTEventSink() = default;
};

class IQZTEventSource : public IUnknown {
public:
    virtual QZRESULT AddEventSink(IQZTEventSink* pSink) = 0;

protected:
    ~IQZTEventSource() = default;
};

class IQZTEncodingJob : public IUnknown {
public:
    virtual QZRESULT BeginEncode(uint32_t ulFlags) = 0;
    virtual QZRESULT CancelEncode() = 0;
    virtual QZRESULT GetInputObject(IQZTInput*& pInput) = 0;
    virtual QZRESULT SetInputObject(IQZTInput* pInput) = 0;
    virtual QZRESULT AddOutput(IQZTOutputProfile* pOutput) = 0;
    virtual QZRESULT GetOutput(uint32_t ulIndex, IQZTOutputProfile*& pOutput) = 0;
    virtual QZRESULT GetEventSource(IQZTEventSource*& pSource) = 0;

protected:
    ~IQZTEncodingJob() = default;
};

class IQZTMediaSample : public IUnknown {
public:
    virtual uint8_t* GetWritableData() = 0;
    // 4: the end of the stream.
    virtual QZRESULT SetFlags(uint32_t ulFlags) = 0;
    // Milliseconds.
    virtual QZRESULT SetTimes(int64_t llStart, int64_t llEnd) = 0;

protected:
    ~IQZTMediaSample() = default;
};

class IQZTMediaInputPin : public IUnknown {
public:
    virtual QZRESULT SubmitSample(IQZTMediaSample* pSample) = 0;
    virtual QZRESULT EnablePin(uint32_t ulEnable) = 0;

protected:
    ~IQZTMediaInputPin() = default;
};

class IQZTAudioPinFormat : public IUnknown {
public:
    virtual QZRESULT SetSampleRate(uint32_t ulRate) = 0;
    virtual QZRESULT SetSampleFormat(EQZTAudioSampleFormat format) = 0;
    virtual QZRESULT SetChannelFormat(uint32_t ulFormat) = 0;

protected:
    ~IQZTAudioPinFormat() = default;
};

class IQZTVideoPinFormat : public IUnknown {
public:
    virtual QZRESULT SetFrameSize(uint32_t ulWidth, uint32_t ulHeight) = 0;
    virtual QZRESULT SetColorFormat(EQZTVideoColorFormat format) = 0;
    virtual QZRESULT SetFrameRate(double dRate) = 0;

protected:
    ~IQZTVideoPinFormat() = default;
};

class IQZTTime : public IUnknown {
public:
    virtual QZRESULT GetValue(int64_t& llValue) = 0;
    virtual QZRESULT SetValue(double dMilliseconds) = 0;

protected:
    ~IQZTTime() = default;
};

class IQZTSampleProvider : public IUnknown {
public:
    // A sample with room for the bytes, one reference for the caller.
    virtual QZRESULT GetSample(uint32_t ulSize, IQZTMediaSample*& pSample) = 0;

protected:
    ~IQZTSampleProvider() = default;
};

class IQZTPacketSource : public IUnknown {
public:
    // The encoded presentation goes to this handler's input operations.
    virtual QZRESULT SetSink(IQZSourceHandler* pSink) = 0;

protected:
    ~IQZTPacketSource() = default;
};

class IQZTLogListener : public IUnknown {
public:
    virtual QZRESULT ReceiveMsg(const char* pszSource, EQZTLogCode code, uint32_t ulValue, const char* pszArea,
                                int32_t lLevel, uint32_t ulThread, const char* pszMessage, const char* pszExtra) = 0;

protected:
    ~IQZTLogListener() = default;
};
