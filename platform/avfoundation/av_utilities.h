#pragma once

#include "platform/graphics/cg_geometry.h"

// The largest rectangle with the aspect ratio of the size, centred inside the bounding rectangle; the
// bounding rectangle itself for a size without area.
CGRect AVMakeRectWithAspectRatioInsideRect(const CGSize& aspectRatio, const CGRect& boundingRect);
