// Interfaces of the playback engine that players, the media platform and the application
// meet: player-creation sinks and their control, descriptor selection, the system-required
// check and the media platform's kicker.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPlayerCreationSink = {0x4C1B7E20, 0x93A1, 0x4D57, {0x9E, 0x02, 0x61, 0x3B, 0x27, 0xC4, 0x8F, 0x10}};
inline constexpr GUID IID_IQZPlayerSinkControl = {0x4C1B7E21, 0x93A1, 0x4D57, {0x9E, 0x02, 0x61, 0x3B, 0x27, 0xC4, 0x8F, 0x10}};
inline constexpr GUID IID_IQZAsyncIOSelection = {0x4C1B7E22, 0x93A1, 0x4D57, {0x9E, 0x02, 0x61, 0x3B, 0x27, 0xC4, 0x8F, 0x10}};
inline constexpr GUID IID_IQZSystemRequired = {0x4C1B7E23, 0x93A1, 0x4D57, {0x9E, 0x02, 0x61, 0x3B, 0x27, 0xC4, 0x8F, 0x10}};
inline constexpr GUID IID_IQZMediaPlatformKicker = {0x4C1B7E24, 0x93A1, 0x4D57, {0x9E, 0x02, 0x61, 0x3B, 0x27, 0xC4, 0x8F, 0x10}};

// Told of every player the engine creates and closes.
class IQZPlayerCreationSink : public IUnknown {
public:
    virtual QZRESULT PlayerCreated(IUnknown* pPlayer) = 0;
    virtual QZRESULT PlayerClosed(IUnknown* pPlayer) = 0;

protected:
    ~IQZPlayerCreationSink() = default;
};

class IQZPlayerSinkControl : public IUnknown {
public:
    virtual QZRESULT AddSink(IQZPlayerCreationSink* pSink) = 0;
    virtual QZRESULT RemoveSink(IQZPlayerCreationSink* pSink) = 0;

protected:
    ~IQZPlayerSinkControl() = default;
};

// Descriptor readiness flags of Add and Remove.
inline constexpr uint32_t QZ_SELECT_READ = 0x1;
inline constexpr uint32_t QZ_SELECT_WRITE = 0x2;
inline constexpr uint32_t QZ_SELECT_EXCEPT = 0x4;

// Callbacks run by the engine's select loop when a descriptor is ready.
class IQZAsyncIOSelection : public IUnknown {
public:
    virtual QZRESULT Add(IQZCallback* pCallback, int32_t lFileDescriptor, uint32_t ulFlags) = 0;
    virtual QZRESULT Remove(int32_t lFileDescriptor, uint32_t ulFlags) = 0;

protected:
    ~IQZAsyncIOSelection() = default;
};

class IQZSystemRequired : public IUnknown {
public:
    virtual QZRESULT HasFeatures(IUnknown* pFeatureCollection) = 0;

protected:
    ~IQZSystemRequired() = default;
};

class IQZMediaPlatformKicker : public IUnknown {
public:
    // Runs the due callbacks of the given thread's schedulers; *pulSleepMs (when given)
    // receives the suggested sleep before the next pass.
    virtual QZRESULT Kick(uint32_t ulThreadId, uint32_t* pulSleepMs) = 0;

protected:
    ~IQZMediaPlatformKicker() = default;
};
