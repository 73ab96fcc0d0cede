/*
 * Keeps a process-wide count of the views whose slider is on while they are in a window.
 */
#include "platform/uikit/ui_system_volume_view.h"

namespace {
int systemVolumeViewsHolding = 0;
}  // namespace

MPVolumeView::~MPVolumeView() {
    if (holding_) --systemVolumeViewsHolding;
}

void MPVolumeView::setShowsVolumeSlider(bool shows) {
    showsVolumeSlider_ = shows;
    update();
}

bool MPVolumeView::isSystemVolumeOverlayHeldBack() { return systemVolumeViewsHolding > 0; }

void MPVolumeView::didMoveToWindow() { update(); }

void MPVolumeView::update() {
    const bool holds = showsVolumeSlider_ && window() != nullptr;
    // Only a change moves the count, so each view adds one at most.
    if (holds == holding_) return;
    holding_ = holds;
    systemVolumeViewsHolding += holds ? 1 : -1;
}
