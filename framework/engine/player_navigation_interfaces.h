// Links between players, the record service and its slot, and viewing a presentation's source through
// the engine's view-source service.
#pragma once

#include <cstdint>

#include "framework/engine/record_source_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPlayerNavigator = {0xA4343932, 0xFD58, 0x4994, {0x8A, 0x1E, 0x01, 0x5D, 0xCB, 0xB7, 0x62, 0x60}};
inline constexpr GUID IID_IQZRecordService = {0xEB286802, 0x1E85, 0x4AA0, {0x98, 0x83, 0xDF, 0x43, 0xF9, 0x57, 0xAE, 0x96}};
inline constexpr GUID IID_IQZRecordManager = {0x93E21927, 0x6000, 0x4912, {0xAC, 0x3B, 0xBB, 0x3C, 0x08, 0xFB, 0x67, 0x7F}};
inline constexpr GUID IID_IQZViewSourceCommand = {0x8FAF8B73, 0x35D5, 0x4F44, {0x82, 0x02, 0xBC, 0x53, 0xD0, 0x2A, 0xBA, 0x81}};
inline constexpr GUID IID_IQZViewSourceURLResponse = {0xAC651E35, 0x2262, 0x46E2, {0xAA, 0x3A, 0xAB, 0xB4, 0xB0, 0x4F, 0x1D, 0xE4}};

// Players handed out carry one reference for the caller.
class IQZPlayerNavigator : public IUnknown {
public:
    virtual QZRESULT AddChildPlayer(IQZPlayer* pPlayer) = 0;
    virtual QZRESULT RemoveChildPlayer(IQZPlayer* pPlayer) = 0;
    virtual uint16_t GetNumChildPlayer() = 0;
    virtual QZRESULT GetChildPlayer(uint16_t unIndex, IQZPlayer*& pPlayer) = 0;
    virtual QZRESULT SetParentPlayer(IQZPlayer* pPlayer) = 0;
    virtual QZRESULT RemoveParentPlayer(IQZPlayer* pPlayer) = 0;
    virtual QZRESULT GetParentPlayer(IQZPlayer*& pPlayer) = 0;

protected:
    ~IQZPlayerNavigator() = default;
};

// The recording service a client loads into a player. The engine calls only
// ObtainRecordSource and DropRecordSource; the other two belong to the service's own client.
class IQZRecordService : public IUnknown {
public:
    virtual QZRESULT Init(IUnknown* pContext) = 0;
    // A new record source for the source object, with one reference for the caller.
    virtual QZRESULT ObtainRecordSource(IUnknown* pSource, IQZRecordSource*& pRecordSource) = 0;
    // The record source already kept for the source object, with one reference for the caller.
    virtual QZRESULT GetRecordSource(IUnknown* pSource, IQZRecordSource*& pRecordSource) = 0;
    // Gives back a record source obtained before.
    virtual QZRESULT DropRecordSource(IQZRecordSource* pRecordSource) = 0;

protected:
    ~IQZRecordService() = default;
};

class IQZRecordManager : public IUnknown {
public:
    virtual QZRESULT LoadRecordService(IQZRecordService* pService) = 0;
    virtual QZRESULT GetRecordService(IQZRecordService*& pService) = 0;
    virtual QZRESULT UnloadRecordService() = 0;

protected:
    ~IQZRecordManager() = default;
};

class IQZViewSourceURLResponse : public IUnknown {
public:
    virtual QZRESULT ViewSourceURLReady(QZRESULT status, const char* pszURL) = 0;

protected:
    ~IQZViewSourceURLResponse() = default;
};

// The engine's view-source service.
class IQZClientViewSource : public IUnknown {
public:
    virtual QZRESULT DoViewSource(IUnknown* pPlayer, IQZStreamSource* pSource) = 0;
    virtual bool CanViewSource(IQZStreamSource* pSource) = 0;
    virtual QZRESULT GetViewSourceURL(IUnknown* pPlayer, IQZStreamSource* pSource,
                                      IQZViewSourceURLResponse* pResponse) = 0;

protected:
    ~IQZClientViewSource() = default;
};

// The player's view-source commands; a null source means the presentation's default one.
class IQZViewSourceCommand : public IUnknown {
public:
    virtual bool CanViewSource(IQZStreamSource* pSource) = 0;
    virtual QZRESULT DoViewSource(IQZStreamSource* pSource) = 0;
    virtual QZRESULT GetViewSourceURL(IQZStreamSource* pSource, IQZViewSourceURLResponse* pResponse) = 0;

protected:
    ~IQZViewSourceCommand() = default;
};
