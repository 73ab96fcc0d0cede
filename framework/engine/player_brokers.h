// The service objects a player makes for its presentation, gathered for the player: groups
// (advanced_group_manager.h), meta information, the title/author/copyright master, markers and
// renderer events, the next group and prefetch sources, persistent components, viewports,
// pending authentication requests, and the hyper-navigation broker declared here. Only the
// group manager holds a reference on the player (until its Close), besides the group sinks
// the player registers.
#pragma once

#include <cstdint>

#include "framework/engine/advanced_group_manager.h"
#include "framework/engine/master_tac.h"
#include "framework/engine/media_marker_manager.h"
#include "framework/engine/meta_info.h"
#include "framework/engine/next_group_manager.h"
#include "framework/engine/player_broker_interfaces.h"
#include "framework/engine/player_group_interfaces.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/engine/persistent_component_manager.h"
#include "framework/engine/player_authentication.h"
#include "framework/engine/prefetch_manager.h"
#include "framework/engine/renderer_event_manager.h"
#include "framework/engine/viewports.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"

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
