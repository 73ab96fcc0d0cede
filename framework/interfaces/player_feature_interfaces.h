// Feature interfaces of a player: playback velocity, progressive-download status,
// presentation features and authentication requests.
#pragma once

#include <cstdint>

#include "framework/interfaces/client_advise_interfaces.h"
#include "framework/runtime/playback_velocity_caps.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPlaybackVelocity = {0x42BD6E35, 0x20AC, 0x4F7E, {0x9D, 0x9B, 0xB0, 0xBB, 0x3E, 0xCB, 0x1B, 0xE9}};
inline constexpr GUID IID_IQZPlaybackVelocityTimeRegulator = {0x7C41B2D9, 0x3E85, 0x4A1F, {0x9B, 0x62, 0x0D, 0xE4, 0x57, 0xA8, 0x31, 0xC6}};
inline constexpr GUID IID_IQZPDStatusObserver = {0x9C5A5D2A, 0xA66F, 0x4D38, {0xB7, 0x30, 0xD9, 0x8E, 0xC4, 0x50, 0x23, 0xB7}};
inline constexpr GUID IID_IQZPDStatusMgr = {0xCBD90A30, 0x0445, 0x4397, {0x95, 0x80, 0x78, 0x23, 0xF5, 0xF9, 0x39, 0x0E}};
inline constexpr GUID IID_IQZPresentationFeatureSink = {0x58CDD001, 0xD8ED, 0x42BD, {0x98, 0x14, 0xBE, 0x9D, 0x56, 0xB7, 0xEB, 0x2A}};
inline constexpr GUID IID_IQZPresentationFeatureManager = {0xE5535931, 0xC8E0, 0x4F6C, {0x97, 0x98, 0x44, 0x41, 0xCA, 0xFD, 0x66, 0x85}};
inline constexpr GUID IID_IQZAuthenticationManagerResponse = {0x3142537A, 0x5AC5, 0x4B0A, {0x9C, 0xA4, 0x99, 0x69, 0xFD, 0xE1, 0x8A, 0x83}};
inline constexpr GUID IID_IQZAuthenticationManager = {0xB1813FC5, 0x7E7F, 0x422E, {0xB6, 0x2B, 0xA9, 0x70, 0x4C, 0x39, 0xEE, 0xBE}};
inline constexpr GUID IID_IQZAuthenticationManager2 = {0x55F7B981, 0xF441, 0x4C1F, {0x8C, 0x46, 0x44, 0x7E, 0xBB, 0x55, 0x9F, 0x33}};

// Velocities are signed percentages of normal speed (100 normal).
class IQZPlaybackVelocity : public IUnknown {
public:
    virtual QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse* pResponse) = 0;
    // The caps with one reference for the caller.
    virtual QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) = 0;
    virtual QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) = 0;
    virtual int32_t GetVelocity() = 0;
    virtual QZRESULT SetKeyFrameMode(bool bKeyFrameMode) = 0;
    virtual bool GetKeyFrameMode() = 0;
    virtual uint32_t GetKeyFrameInterval() = 0;
    virtual QZRESULT CloseVelocityControl() = 0;

protected:
    ~IQZPlaybackVelocity() = default;
};

// The anchor pairs that tie media times to the warped times of key-frame trick play, so
// that positions reported to the application stay in media time. Times in milliseconds.
class IQZPlaybackVelocityTimeRegulator : public IUnknown {
public:
    // Records an anchor; QZR_FAIL outside key-frame mode.
    virtual QZRESULT SetCurrentTimeWarp(uint32_t ulMediaTime, uint32_t ulWarpedTime) = 0;
    // The newest anchor; QZR_FAIL when there is none.
    virtual QZRESULT GetLastTimeWarp(uint32_t& ulMediaTime, uint32_t& ulWarpedTime) = 0;
    // Warped time to media time; forgets the anchors that playback has passed.
    virtual uint32_t GetOriginalTime(uint32_t ulWarpedTime) = 0;
    // Media time to warped time.
    virtual uint32_t GetWarpedTime(uint32_t ulMediaTime) = 0;

protected:
    ~IQZPlaybackVelocityTimeRegulator() = default;
};

// Progress of a progressive download; durations in milliseconds.
class IQZPDStatusObserver : public IUnknown {
public:
    virtual QZRESULT OnDownloadProgress(IUnknown* pSource, uint32_t ulDurationSoFar, uint32_t ulBytesSoFar,
                                        int32_t lTimeSurplus) = 0;
    virtual QZRESULT OnTotalDurChanged(IUnknown* pSource, uint32_t ulDuration) = 0;
    virtual QZRESULT OnDownloadComplete(IUnknown* pSource) = 0;
    virtual QZRESULT SrcClaimsSeekSupport(IUnknown* pSource, bool bSeekSupport) = 0;
    virtual QZRESULT OnDownloadPause(IUnknown* pSource) = 0;
    virtual QZRESULT OnDownloadResume(IUnknown* pSource) = 0;

protected:
    ~IQZPDStatusObserver() = default;
};

class IQZPDStatusMgr : public IUnknown {
public:
    virtual QZRESULT AddObserver(IQZPDStatusObserver* pObserver) = 0;
    virtual QZRESULT RemoveObserver(IQZPDStatusObserver* pObserver) = 0;
    virtual QZRESULT SetStatusUpdateGranularityMsec(uint32_t ulMs) = 0;

protected:
    ~IQZPDStatusMgr() = default;
};

// Told when a feature gets a new current value, and when one is added, redefined or removed.
class IQZPresentationFeatureSink : public IUnknown {
public:
    virtual QZRESULT FeatureSettingChanged(const char* pszFeature, IQZBuffer* pValue) = 0;
    virtual QZRESULT FeatureChanged(const char* pszFeature) = 0;

protected:
    ~IQZPresentationFeatureSink() = default;
};

// Objects handed out carry one reference for the caller.
class IQZPresentationFeatureManager : public IUnknown {
public:
    virtual QZRESULT SetPresentationFeature(const char* pszFeature, IQZBuffer* pValue, IQZValues* pAllowed) = 0;
    virtual QZRESULT GetPresentationFeature(const char* pszFeature, IQZBuffer*& pValue, IQZValues*& pAllowed) = 0;
    virtual QZRESULT SetPresentationFeatureValue(const char* pszFeature, IQZBuffer* pValue) = 0;
    virtual QZRESULT GetPresentationFeatureValue(const char* pszFeature, IQZBuffer*& pValue) = 0;
    virtual QZRESULT RemovePresentationFeature(const char* pszFeature) = 0;
    virtual QZRESULT GetPresentationFeatures(IQZValues*& pFeatures) = 0;
    virtual QZRESULT SetGlobalUserPreference(const char* pszName) = 0;
    virtual QZRESULT AddPresentationFeatureSink(IQZPresentationFeatureSink* pSink) = 0;
    virtual QZRESULT RemovePresentationFeatureSink(IQZPresentationFeatureSink* pSink) = 0;
    virtual QZRESULT ParsePFEvent(const char* pszEvent, uint32_t& ulChangeKind, IQZBuffer*& pFeature,
                                  IQZBuffer*& pValue) = 0;

protected:
    ~IQZPresentationFeatureManager() = default;
};

class IQZAuthenticationManagerResponse : public IUnknown {
public:
    virtual QZRESULT AuthenticationRequestDone(QZRESULT result, const char* pszUser, const char* pszPassword) = 0;

protected:
    ~IQZAuthenticationManagerResponse() = default;
};

class IQZAuthenticationManager : public IUnknown {
public:
    virtual QZRESULT HandleAuthenticationRequest(IQZAuthenticationManagerResponse* pResponse) = 0;

protected:
    ~IQZAuthenticationManager() = default;
};

class IQZAuthenticationManager2 : public IUnknown {
public:
    virtual QZRESULT HandleAuthenticationRequest2(IQZAuthenticationManagerResponse* pResponse,
                                                  IQZValues* pValues) = 0;

protected:
    ~IQZAuthenticationManager2() = default;
};
