/*
 * Scales a size to fit a rectangle, using the smaller of the two side ratios and sharing the
 * leftover space equally.
 */
#include "platform/avfoundation/av_utilities.h"

#include <algorithm>

CGRect AVMakeRectWithAspectRatioInsideRect(const CGSize& aspectRatio, const CGRect& boundingRect) {
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // sides.
    if (!(aspectRatio.width > 0) || !(aspectRatio.height > 0)) return boundingRect;
    const double scale = std::min(boundingRect.size.width / aspectRatio.width, boundingRect.size.height / aspectRatio.height);
    const CGSize fitted{aspectRatio.width * scale, aspectRatio.height * scale};
    return CGRect{{boundingRect.origin.x + (boundingRect.size.width - fitted.width) / 2,
                   boundingRect.origin.y + (boundingRect.size.height - fitted.height) / 2},
                  fitted};
}
