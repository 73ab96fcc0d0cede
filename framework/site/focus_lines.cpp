/*
 * Holds one process-wide drawer pointer in an atomic, so threads may set and read it concurrently.
 */
#include "framework/site/focus_lines.h"

#include <atomic>

namespace {

std::atomic<FocusLineDrawer> g_focusLineDrawer{nullptr};

}  // namespace

void QZSetFocusLineDrawer(FocusLineDrawer drawer) { g_focusLineDrawer.store(drawer); }

FocusLineDrawer QZGetFocusLineDrawer() { return g_focusLineDrawer.load(); }
