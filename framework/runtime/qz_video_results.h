// Result codes of video decoding and of renderer time lines.
#pragma once

#include "framework/runtime/qz_result.h"

// The decoder cannot decode the stream's video.
inline constexpr QZRESULT QZR_UNSUPPORTED_VIDEO = static_cast<QZRESULT>(0x8004000Eu);
// The renderer's time line does not run (starting, paused, seeking, rebuffering).
inline constexpr QZRESULT QZR_TIMELINE_SUSPENDED = static_cast<QZRESULT>(0x800401CEu);
