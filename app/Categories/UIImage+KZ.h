#pragma once

#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_image.h"

// The largest size with the image's aspect ratio (in points, as shown) that fits in the given size.
CGSize scaledSizeThatFits(const UIImage& image, const CGSize& size);
// A new image of scaledSizeThatFits at scale 1, with the image drawn upright to fill it (area averaging);
// null unless both given sides are above 0. The orientation argument is not used.
UIImagePtr imageScaledToSize(const UIImage& image, const CGSize& size, UIImageOrientation orientation);
UIImagePtr imageScaledToSize(const UIImage& image, const CGSize& size);

// An image of the size (points at scale 1, rounded up to whole pixels) filled with the colour (a null
// colour leaves it clear); null when a side is not positive.
UIImagePtr coloredImage(const UIColorPtr& color, const CGSize& size);
// coloredImage with the clear colour.
UIImagePtr transparentImageWithSize(const CGSize& size);
