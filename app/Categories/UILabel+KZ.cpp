/*
 * Shrinks a label's font by linear search, measuring the word-wrapped text again at each size
 * until it fits the label's height.
 */
#include "app/Categories/UILabel+KZ.h"

#include <cmath>
#include <limits>

#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

namespace {

double wrappedHeight(const UILabel& label, const UIFont& font) {
    // The height is left unbounded so that the result is what the text needs, which the caller
    // then compares with what the label has.
    const CGSize size = UITextSizeWithFont(label.text(), font,
                                           CGSize{label.bounds().size.width, std::numeric_limits<double>::max()},
                                           NSLineBreakByWordWrapping);
    return std::ceil(size.height);
}

}  // namespace

void adjustFontSizeToFitWidth(UILabel& label) {
    if (NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") >= 0) return;
    if (!label.adjustsFontSizeToFitWidth() || !label.font()) return;
    const double minimum = label.minimumFontSize();
    double size = label.font()->pointSize();
    if (size < minimum) return;
    double chosen = size;
    for (;;) {
        auto font = label.font()->fontWithSize(size);
        if (!font || wrappedHeight(label, *font) <= label.bounds().size.height) {
            chosen = size;
            break;
        }
        // With size 12.5 and minimum 10, the sizes tried are 12.5, 11.5 and 10.5; 9.5 would pass
        // the minimum, so 10.5 is kept. The second test stops a zero minimum from leading to a
        // size of zero.
        if (size - 1 < minimum || size - 1 <= 0) {
            chosen = size;
            break;
        }
        size -= 1;
    }
    label.setFont(label.font()->fontWithSize(chosen));
    label.setNeedsLayout();
}
