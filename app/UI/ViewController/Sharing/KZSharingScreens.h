#pragma once

// Points the browsing screens' share and unshare hooks at the share flows: the action menu, the
// details sheet, the selection bar and the Shared tab then open the channel picker and the share
// dialog, and an unshare asks for confirmation first.
void KZInstallSharingScreens();
