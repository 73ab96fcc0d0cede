// The factory hooks through which the engine and its players make the objects of the audio,
// network and site subsystems. Each subsystem installs its own factory when it is built;
// tests install stand-ins. Objects come back without a reference (the caller adds the first);
// the network object is owned by the caller. A factory that is unset, or that answers null,
// means the object cannot be made.
#pragma once

#include <functional>

#include "framework/audio/audio_services.h"
#include "framework/engine/select_hooks.h"
#include "framework/engine/site_services.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/unknown.h"

struct QZEngineFactories {
    std::function<CQZAudioSession*()> newAudioSession;
    std::function<QZProxyManager*()> newProxyManager;
    std::function<QZPreferredTransportManager*(IUnknown* pContext)> newPreferredTransportManager;
    std::function<CQZABDCalibrator*(IUnknown* pContext)> newCalibrator;
    std::function<QZOverlayManager*(IUnknown* pContext)> newOverlayManager;
    // The socket layer's select hooks that the engine's select loop consults.
    std::function<QZSelectHooks*(IUnknown* pContext)> newNetwork;
    // One per presentation player, with the player as context.
    std::function<CQZSiteManager*(IUnknown* pContext)> newSiteManager;
    // Empties the socket layer's host cache (a player does so at every reset); nothing to
    // empty while unset.
    std::function<void()> clearConnectionCache;
};

// The process-wide factories. The audio session is the audio subsystem's own; the proxy and
// preferred-transport managers are the media sources'; the calibrator is the network
// services' bandwidth probe. Until the other subsystems are built the overlay manager is an
// inert object that does nothing; the select hooks and the cache reset are the socket layer's;
// no site manager can be made.
QZEngineFactories& QZGetEngineFactories();
// The factories as they are before anything is installed.
QZEngineFactories QZDefaultEngineFactories();
