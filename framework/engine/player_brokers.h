// The service objects a player makes for its presentation: groups (advanced_group_manager.h),
// meta information, the title/author/copyright master, markers and renderer events, the next
// group and prefetch sources, persistent components, viewports, pending authentication
// requests and hyper-navigation. Each offers what the player calls on it; the features behind
// them fill in the rest. Only the group manager holds a reference on the player (until its
// Close), besides the group sinks the player registers.
#pragma once

#include <cstdint>

#include "framework/engine/advanced_group_manager.h"
#include "framework/engine/master_tac.h"
#include "framework/engine/media_marker_manager.h"
#include "framework/engine/meta_info.h"
#include "framework/engine/player_broker_interfaces.h"
#include "framework/engine/player_group_interfaces.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/engine/renderer_event_manager.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"

// Components that live on across groups; a group sink of its own at the group manager.
class QZPersistentComponentManager final : public IQZPersistentComponentManager, public IQZGroupSink {
public:
    explicit QZPersistentComponentManager(IUnknown* pPlayer) : m_pPlayer(pPlayer) {}
    virtual ~QZPersistentComponentManager() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Persistent components fill these in.
    QZRESULT GroupAdded(uint16_t, IQZGroup*) override { return QZR_OK; }
    QZRESULT GroupRemoved(uint16_t, IQZGroup*) override { return QZR_OK; }
    QZRESULT AllGroupsRemoved() override { return QZR_OK; }
    QZRESULT TrackAdded(uint16_t, uint16_t, IQZValues*) override { return QZR_OK; }
    QZRESULT TrackRemoved(uint16_t, uint16_t, IQZValues*) override { return QZR_OK; }
    QZRESULT TrackStarted(uint16_t, uint16_t, IQZValues*) override { return QZR_OK; }
    QZRESULT TrackStopped(uint16_t, uint16_t, IQZValues*) override { return QZR_OK; }
    QZRESULT CurrentGroupSet(uint16_t, IQZGroup*) override { return QZR_OK; }
    // The root component's source, answering IUnknown with a reference; none until
    // persistent components exist.
    IUnknown* GetRootComponentSource() { return nullptr; }
    // Whether any component exists, and a root not marked to be closed; neither until
    // persistent components exist.
    bool HasComponents() { return false; }
    bool HasOpenRoot() { return false; }
    // What the player tells the components: the time, a reset of the presentation, the
    // closing of a group's renderers and a renumbered track. Nothing to tell yet.
    void OnTimeSync(uint32_t) {}
    void Reset() {}
    void CloseAllRenderers(uint16_t) {}
    void TrackUpdated(uint16_t, uint16_t, IQZValues*) {}
    void Close() {}

private:
    IUnknown* m_pPlayer;
};

class QZViewPortManager final : public IQZViewPortManager {
public:
    explicit QZViewPortManager(IUnknown* pPlayer) : m_pPlayer(pPlayer) {}
    virtual ~QZViewPortManager() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

private:
    IUnknown* m_pPlayer;
};

// Sources of the next group, opened ahead while the current group ends.
class NextGroupManager {
public:
    explicit NextGroupManager(IUnknown* pPlayer) : m_pPlayer(pPlayer) {}
    NextGroupManager(const NextGroupManager&) = delete;
    NextGroupManager& operator=(const NextGroupManager&) = delete;

    // The next group's sources fill this in.
    void Init() { m_bInitialized = true; }
    bool IsInitialized() const { return m_bInitialized; }

private:
    IUnknown* m_pPlayer;
    bool m_bInitialized = false;
};

// Sources of the current group's prefetch tracks, opened and run ahead of their use.
class PrefetchManager {
public:
    explicit PrefetchManager(IUnknown* pPlayer) : m_pPlayer(pPlayer) {}
    PrefetchManager(const PrefetchManager&) = delete;
    PrefetchManager& operator=(const PrefetchManager&) = delete;

private:
    IUnknown* m_pPlayer;
};

// Requests for credentials waiting for the application's answer, guarded by their own mutex.
class _CQZAuthenticationRequests {
public:
    // Holds the mutex with a reference (may be null).
    explicit _CQZAuthenticationRequests(IQZMutex* pMutex);
    ~_CQZAuthenticationRequests();
    _CQZAuthenticationRequests(const _CQZAuthenticationRequests&) = delete;
    _CQZAuthenticationRequests& operator=(const _CQZAuthenticationRequests&) = delete;

    // Authentication requests fill this in.
    void ClearPendingRequests() {}
    IQZMutex* GetMutex() const { return m_pMutex; }

private:
    IQZMutex* m_pMutex;
};

// The player's navigator: content's requests to open URLs, handed to the client's or the
// engine's hyper-navigation service.
class PlayerHyperNavigate final : public IQZHyperNavigate, public IQZHyperNavigate2, public IQZHyperNavigateHint {
public:
    PlayerHyperNavigate() = default;
    virtual ~PlayerHyperNavigate();
    PlayerHyperNavigate(const PlayerHyperNavigate&) = delete;
    PlayerHyperNavigate& operator=(const PlayerHyperNavigate&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Holds both services (each may be null); the player is not referenced.
    QZRESULT Init(IUnknown* pPlayer, IQZHyperNavigate* pHyperNavigate, IQZHyperNavigateWithContext* pWithContext);
    // Releases the services.
    void Close();

    // Hyper-navigation commands fill these in.
    QZRESULT GoToURL(const char*, const char*) override { return QZR_NOTIMPL; }
    QZRESULT Execute(const char*, const char*, const char*, const char*, IQZValues*) override { return QZR_NOTIMPL; }

    IQZHyperNavigate* GetHyperNavigate() const { return m_pHyperNavigate; }
    IQZHyperNavigateWithContext* GetWithContext() const { return m_pWithContext; }

private:
    IUnknown* m_pPlayer = nullptr;
    IQZHyperNavigate* m_pHyperNavigate = nullptr;
    IQZHyperNavigateWithContext* m_pWithContext = nullptr;
};
