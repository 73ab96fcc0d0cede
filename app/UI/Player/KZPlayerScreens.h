#pragma once

// Hands the player screens to the flow manager (KZUIFlowManager::installPlayerScreens), which opens
// share links in a window of its own through the shared-link resolver and closes players shown there,
// lets the resolver open the item behind a link in a player screen, and the content grids play their
// tapped items in one.
void KZInstallPlayerScreens();
