#pragma once

// Gives the player screens their web-video neighbours in KZPlayerScreenServices: the embedded web
// player (whether it plays an item, and its screen) and the web-video device, told of each play
// written back. Call once at start-up.
void KZInstallPlayerScreenWebServices();
