// The interfaces of the playback engine that the client kit and the players call: players
// made, listed and closed, platform events, the select loop, set-up, shut-down, the core
// mutex, the context hand-over, and the services an application may supply in place of the
// engine's own.
#pragma once

#include <sys/select.h>
#include <sys/time.h>

#include <cstdint>

#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZClientEngine : public IUnknown {
public:
    // The new player with one reference for the caller.
    virtual QZRESULT CreatePlayer(IQZPlayer*& pPlayer) = 0;
    virtual QZRESULT ClosePlayer(IQZPlayer* pPlayer) = 0;
    virtual uint16_t GetPlayerCount() = 0;
    // The player at the index (newest first) with one reference, as IUnknown.
    virtual QZRESULT GetPlayer(uint16_t nPlayerNumber, IUnknown*& pUnknown) = 0;
    virtual QZRESULT EventOccurred(const QZPlatformEvent* pEvent) = 0;

protected:
    ~IQZClientEngine() = default;
};

class IQZClientEngine2 : public IUnknown {
public:
    virtual QZRESULT Close() = 0;

protected:
    ~IQZClientEngine2() = default;
};

class IQZClientEngineSelector : public IUnknown {
public:
    // Waits like POSIX select; answers what select answered.
    virtual int32_t Select(int32_t nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout) = 0;

protected:
    ~IQZClientEngineSelector() = default;
};

class IQZClientEngineSetup : public IUnknown {
public:
    virtual QZRESULT Setup(IUnknown* pContext) = 0;

protected:
    ~IQZClientEngineSetup() = default;
};

class IQZShutDownEverything : public IUnknown {
public:
    virtual QZRESULT ShutDown() = 0;
    virtual QZRESULT StopAllOtherPlayers() = 0;
    virtual QZRESULT AskAllOtherPlayersToUnload() = 0;
    virtual QZRESULT AskAllOtherPlayersToReload() = 0;

protected:
    ~IQZShutDownEverything() = default;
};

class IQZClientEngineMapper : public IUnknown {
public:
    virtual QZRESULT GetPlayerBySite(IUnknown* pSite, IUnknown*& pUnknown) = 0;

protected:
    ~IQZClientEngineMapper() = default;
};

class IQZCoreMutex : public IUnknown {
public:
    virtual QZRESULT LockCoreMutex() = 0;
    virtual QZRESULT UnlockCoreMutex() = 0;

protected:
    ~IQZCoreMutex() = default;
};

class IQZContextUser : public IUnknown {
public:
    virtual QZRESULT RegisterContext(IUnknown* pContext) = 0;

protected:
    ~IQZContextUser() = default;
};

// Handles the platform events of the sites.
class IQZSiteEventHandler : public IUnknown {
public:
    virtual QZRESULT EventOccurred(const QZPlatformEvent* pEvent) = 0;

protected:
    ~IQZSiteEventHandler() = default;
};

// Services an application may hand the engine; the engine only holds them and answers them
// through its QueryInterface (the network services of framework/net among them).
class IQZMultiPlayPauseSupport : public IUnknown {
public:
    // True when the audio session is not to re-mix its players as one pauses, stops or resumes.
    virtual bool GetDisableMultiPlayPauseSupport() = 0;

protected:
    ~IQZMultiPlayPauseSupport() = default;
};
