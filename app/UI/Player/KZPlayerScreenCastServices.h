#pragma once

#include "app/ChromeCast/KZChromeCastController.h"

// Gives the player screens their casting neighbour: the cast controller's receivers, selection, item to
// load and castability rules in KZPlayerScreenServices, and the player screens to the cast controller
// (whether one is shown, presenting one for the receiver's item). Call once at start-up, before the
// cast controller is used.
void KZInstallPlayerScreenCastServices();

// The cast controller's environment with the player screens in it (the rest the app's own).
KZChromeCastController::Environment KZPlayerScreensCastEnvironment();
