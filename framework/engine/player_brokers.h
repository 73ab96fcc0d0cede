// The service objects a player makes for its presentation, gathered for the player: groups
// (advanced_group_manager.h), meta information, the title/author/copyright master, markers and
// renderer events, the next group and prefetch sources, persistent components, viewports,
// pending authentication requests, and the hyper-navigation broker. Only the group manager
// and the navigator hold references on the player (until their Close), besides the group
// sinks the player registers.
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
#include "framework/engine/player_hyper_navigate.h"
#include "framework/engine/prefetch_manager.h"
#include "framework/engine/renderer_event_manager.h"
#include "framework/engine/viewports.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"
