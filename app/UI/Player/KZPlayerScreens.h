#pragma once

// Hands the player screens to the flow manager (KZUIFlowManager::installPlayerScreens), which opens
// share links in a window of its own and closes players shown there.
void KZInstallPlayerScreens();
