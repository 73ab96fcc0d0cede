// The factory hooks through which the engine and its players make the objects of the audio,
// network, source and site subsystems. Each subsystem installs its own factories; tests install
// stand-ins. Objects come back without a reference (the caller adds the first);
// the network object is owned by the caller. A factory that is unset, or that answers null,
// means the object cannot be made.
#pragma once

#include <functional>

#include "framework/audio/audio_services.h"
#include "framework/engine/select_hooks.h"
#include "framework/engine/site_services.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/unknown.h"

class QZFileSource;
class QZNetSource;

struct QZEngineFactories {
    std::function<CQZAudioSession*()> newAudioSession;
    std::function<QZProxyManager*()> newProxyManager;
    std::function<QZPreferredTransportManager*(IUnknown* pContext)> newPreferredTransportManager;
    // The two kinds of source a player opens a track with.
    std::function<QZFileSource*()> newFileSource;
    std::function<QZNetSource*()> newNetSource;
    // Makes the stream description that merges "SDPData" headers the one the runtime uses; every
    // engine runs it as it initialises.
    std::function<void()> installStreamDescriptionCreator;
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
// preferred-transport managers, the two sources and the stream description are the media
// sources', added by the sources' library in every program that links it (without it none can
// be made); the calibrator is the network services' bandwidth probe. Until the other
// subsystems are built the overlay manager is an inert object that does nothing; the select
// hooks and the cache reset are the socket layer's; no site manager can be made.
QZEngineFactories& QZGetEngineFactories();
// The factories as they are before anything is installed: the engine's own, then those each
// subsystem added.
QZEngineFactories QZDefaultEngineFactories();
// Adds a subsystem's factories to the defaults and to the process-wide factories. The sources'
// library adds its makers so as the program starts.
void QZAddDefaultEngineFactories(void (*fill)(QZEngineFactories& factories));
