#pragma once

// Registers the layouts of the content grid, its top-bar content, the collection navigation bar, the
// selection bars, the empty-content overlay and the display options, once; the screens that load them
// call it first.
void KZRegisterBrowsingGridLayouts();
