// Result codes of renderer time lines.
#pragma once

#include "framework/runtime/qz_result.h"

// The renderer's time line does not run (starting, paused, seeking, rebuffering).
inline constexpr QZRESULT QZR_TIMELINE_SUSPENDED = static_cast<QZRESULT>(0x800401CEu);
