// The small interfaces a player answers besides IQZPlayer: its second control interface,
// quick seeking, pending status, the registry id, renderer upgrades, the internal reset, the
// playing state, the client state and its sinks, statistics granularity, closing the
// presentation, layout site groups and service overrides.
#pragma once

#include <cstdint>

#include "framework/interfaces/client_state_interfaces.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// Declares the secondary interfaces of a player and the identifiers used to ask for them. Each
// interface derives from IUnknown and is purely abstract, so a caller reaches it through
// QueryInterface and gives it back with Release. Operations that can fail answer a QZRESULT and
// hand values back through reference parameters, while simple questions such as IsPlaying answer
// directly.
inline constexpr GUID IID_IQZPlayer2 = {0x8BB231F8, 0x32F0, 0x4ECC, {0x9E, 0x28, 0x37, 0x23, 0x5C, 0x28, 0x91, 0x76}};
inline constexpr GUID IID_IQZQuickSeek = {0xB0381436, 0xAF09, 0x4EAC, {0xB1, 0xC9, 0x34, 0xF0, 0x95, 0xF0, 0x10, 0x40}};
inline constexpr GUID IID_IQZRegistryID = {0x1AA79019, 0x1F33, 0x47FF, {0x93, 0x9E, 0x31, 0x11, 0x6C, 0xD8, 0xBA, 0x2C}};
inline constexpr GUID IID_IQZLayoutSiteGroupManager = {0x3EBC1C41, 0x3D16, 0x4599, {0xB5, 0x5D, 0x71, 0x1D, 0xAD, 0x3C, 0xFE, 0x76}};
inline constexpr GUID IID_IQZPersistenceManager = {0xB0875800, 0x48D2, 0x4790, {0xBC, 0x5A, 0x26, 0xC3, 0xFC, 0xAD, 0x17, 0x23}};
inline constexpr GUID IID_IQZDriverStreamManager = {0x8F016B05, 0x3163, 0x4901, {0xAB, 0x9F, 0xC2, 0xDF, 0xA8, 0x11, 0xD6, 0x19}};
inline constexpr GUID IID_IQZRendererUpgrade = {0x830D110A, 0x084D, 0x4D2B, {0x83, 0x8B, 0x2C, 0x98, 0xD7, 0x03, 0x33, 0xE9}};
inline constexpr GUID IID_IQZInternalReset = {0xA9A1D1FF, 0xE4C3, 0x43C0, {0x91, 0x83, 0x29, 0x4E, 0xD5, 0x6D, 0x36, 0x20}};
inline constexpr GUID IID_IQZPlayerState = {0x58D1D9F5, 0xCAFA, 0x4677, {0x81, 0x6B, 0x42, 0x7C, 0x23, 0xB7, 0x07, 0x77}};
inline constexpr GUID IID_IQZClientState = {0x6DB86398, 0x0EB2, 0x4704, {0xBE, 0xB7, 0xA3, 0xEB, 0x2B, 0x5D, 0x33, 0x66}};
inline constexpr GUID IID_IQZClientStateAdviseSinkControl = {0x885A8F1D, 0x5354, 0x4FB8, {0x98, 0x34, 0xC3, 0x9F, 0xB4, 0x96, 0x95, 0x1C}};
inline constexpr GUID IID_IQZClientStatisticsGranularity = {0xA44A1347, 0x2BE3, 0x4F1A, {0xB5, 0xEB, 0xA9, 0x0C, 0xF7, 0x4D, 0x60, 0xA5}};
inline constexpr GUID IID_IQZPlayerPresentation = {0x3A72A137, 0x5B8C, 0x49E0, {0xA5, 0x59, 0x33, 0xE2, 0x6F, 0xF3, 0x81, 0x97}};

// A platform event the engine hands to every player; event 0 is the null event.
struct QZPlatformEvent {
    uint32_t event = 0;
    // The record neither copies nor frees what the two untyped pointers refer to, so that data
    // must stay alive until the event has been handled.
    void* param1 = nullptr;
    void* param2 = nullptr;
};

class IQZPlayer2 : public IUnknown {
public:
    // The order of declaration fixes the vtable layout. A method inserted in the middle shifts
    // those after it and breaks callers built against the old order, so extensions go into a new
    // interface.
    virtual QZRESULT SetMinimumPreroll(uint32_t ulMinPreroll) = 0;
    // The value comes back through the reference and the return value carries only the result, so
    // read the reference after a success.
    virtual QZRESULT GetMinimumPreroll(uint32_t& ulMinPreroll) = 0;
    virtual QZRESULT OpenRequest(IQZRequest* pRequest) = 0;
    // The request with one reference for the caller.
    virtual QZRESULT GetRequest(IQZRequest*& pRequest) = 0;

protected:
    // Protected and non-virtual: lifetime belongs to the reference count, and a delete through
    // this pointer does not compile.
    ~IQZPlayer2() = default;
};

class IQZQuickSeek : public IUnknown {
public:
    virtual QZRESULT QuickSeek(uint32_t ulTime) = 0;

protected:
    ~IQZQuickSeek() = default;
};

class IQZRegistryID : public IUnknown {
public:
    virtual QZRESULT GetID(uint32_t& ulRegistryId) = 0;

protected:
    ~IQZRegistryID() = default;
};

class IQZLayoutSiteGroupManager : public IUnknown {
public:
    // The group comes as a bare IUnknown, so an implementation has to query it for whatever
    // interface it needs.
    virtual QZRESULT AddLayoutSiteGroup(IUnknown* pLSG) = 0;
    // Pass the same pointer that was added: two interface pointers to one object can differ in
    // address, and only the IUnknown got by QueryInterface identifies it.
    virtual QZRESULT RemoveLayoutSiteGroup(IUnknown* pLSG) = 0;

protected:
    ~IQZLayoutSiteGroupManager() = default;
};

class IQZRendererUpgrade : public IUnknown {
public:
    // A bool has no room for an error code, so a failed lookup can only show as one of the two
    // answers.
    virtual bool IsRendererAvailable(const char* pszMimeType) = 0;
    virtual QZRESULT ForceUpgrade() = 0;

protected:
    ~IQZRendererUpgrade() = default;
};

class IQZInternalReset : public IUnknown {
public:
    virtual QZRESULT InternalReset() = 0;

protected:
    ~IQZInternalReset() = default;
};

class IQZPlayerState : public IUnknown {
public:
    virtual bool IsPlaying() = 0;

protected:
    ~IQZPlayerState() = default;
};

class IQZClientState : public IUnknown {
public:
    virtual QZRESULT SetConfig(IQZValues* pValues) = 0;
    virtual QZRESULT Resume() = 0;
    virtual uint16_t GetState() = 0;

protected:
    ~IQZClientState() = default;
};

class IQZClientStateAdviseSinkControl : public IUnknown {
public:
    virtual QZRESULT AddClientStateAdviseSink(IQZClientStateAdviseSink* pSink) = 0;
    virtual QZRESULT RemoveClientStateAdviseSink(IQZClientStateAdviseSink* pSink) = 0;

protected:
    ~IQZClientStateAdviseSinkControl() = default;
};

// As 0xFFFFFFFF is taken as the off switch, the longest real interval is 4294967294 ms, just under
// 50 days; 1000 asks for one update a second.
class IQZClientStatisticsGranularity : public IUnknown {
public:
    // Milliseconds between statistics updates; 0xFFFFFFFF switches them off.
    virtual QZRESULT SetStatsGranularity(uint32_t ulGranularity) = 0;

protected:
    ~IQZClientStatisticsGranularity() = default;
};

class IQZPlayerPresentation : public IUnknown {
public:
    virtual QZRESULT ClosePresentation() = 0;

protected:
    ~IQZPlayerPresentation() = default;
};

// Lets a context replace the services an object took by default.
class IQZOverrideDefaultServices : public IUnknown {
public:
    // The context is a bare IUnknown, so its services can only be reached by querying it, as
    // QZABDCalibrator does with its own context.
    virtual QZRESULT OverrideServices(IUnknown* pContext) = 0;

protected:
    ~IQZOverrideDefaultServices() = default;
};
