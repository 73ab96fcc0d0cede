/*
 * Hosts the view of a media handler and places it inside its own bounds, stretched, centred at its
 * ideal size or fitted with its proportions kept. A change of frame ends in
 * mediaViewFrameDidChange(), which lays out the first subview and reads the sizing and colour
 * preferences again. The handler is held weakly and asked for its ideal size and background colour
 * when they are needed, so the view also has to work without one. Scale and scaled size are
 * derived from the same bounds calculation.
 */
#include "framework/wrapper/vx_media_view.h"

#include <cmath>

#include "framework/wrapper/vx_preference_storage.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

constexpr int32_t kColorCodeViewsPrefID = 48;
constexpr int32_t kClipViewDisplayModePrefID = 49;

// The handler's colour: a colour object, or four RGBA numbers from 0 to 1; else none.
UIColorPtr ColorOf(const std::optional<Value>& value)
{
    if (!value)
        return nullptr;
    if (UIColorPtr color = value->asObjectOf<UIColor>())
        return color;
    const ValueArray* rgba = value->asArray();
    // Anything but exactly four numbers counts as no colour; three numbers without alpha are not
    // completed.
    if (!rgba || rgba->size() != 4)
        return nullptr;
    double parts[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!(*rgba)[i].isNumber())
            return nullptr;
        parts[i] = (*rgba)[i].doubleValue();
    }
    return UIColor::colorWithRGBA(parts[0], parts[1], parts[2], parts[3]);
}

}  // namespace

// Null when the handler is gone or does not implement the protocol, so callers have to test it.
// The pointer does not keep the handler alive and should not be stored.
VXMediaHandlerProtocol* VXMediaView::handler() const
{
    return dynamic_cast<VXMediaHandlerProtocol*>(mMediaHandler.lock().get());
}

void VXMediaView::setFrame(const CGRect& frame)
{
    // Counts nested calls, so that a frame change made from within UIView::setFrame() does not run
    // the layout twice; only the outermost call does.
    ++mIsInSetFrame;
    UIView::setFrame(frame);
    if (--mIsInSetFrame == 0)
        mediaViewFrameDidChange();
}

void VXMediaView::setFrameSize(CGSize size)
{
    ++mIsInSetFrame;
    UIView::setFrame(CGRectMake(0, 0, size.width, size.height));
    if (--mIsInSetFrame == 0)
        mediaViewFrameDidChange();
}

void VXMediaView::mediaViewFrameDidChange()
{
    if (!subviews().empty())
        subviews().front()->setFrame(mediaViewBounds());
    NSUserDefaults& defaults = *NSUserDefaults::standardUserDefaults();
    mSizingModel = static_cast<int32_t>(integerForTQPrefID(defaults, kClipViewDisplayModePrefID));
    // Any value but 0 paints the view green and skips the handler's own colour.
    if (integerForTQPrefID(defaults, kColorCodeViewsPrefID) != 0) {
        mMediaViewColor = UIColor::greenColor();
        return;
    }
    const VXMediaHandlerProtocol* mediaHandler = handler();
    UIColorPtr color = mediaHandler ? ColorOf(mediaHandler->backgroundColor()) : nullptr;
    // White from the handler is treated as no colour at all.
    if (color && *color == *UIColor::whiteColor())
        color = nullptr;
    mMediaViewColor = color;
}

CGRect VXMediaView::mediaViewBounds() const
{
    const CGRect area = bounds();
    const int32_t width = static_cast<int32_t>(area.size.width);
    const int32_t height = static_cast<int32_t>(area.size.height);
    const CGSize ideal = idealSize();
    if (mSizingModel == 1)
        return CGRectMake(0, 0, width, height);
    // Ideal size, unscaled and centred. A picture larger than the view gets a negative origin: 400
    // wide in 320 starts at -40 and is cut equally on both sides.
    if (mSizingModel == 2) {
        const int32_t idealWidth = static_cast<int32_t>(ideal.width);
        const int32_t idealHeight = static_cast<int32_t>(ideal.height);
        return CGRectMake((width - idealWidth) / 2, (height - idealHeight) / 2, idealWidth, idealHeight);
    }
    if (ideal.height > 0 && height > 0) {
        const double idealRatio = ideal.width / ideal.height;
        const double ratio = static_cast<double>(width) / height;
        // The view is narrower in proportion than the picture, so the width is filled. A 640x360
        // picture in 320x240 gets a height of 180 and starts at y 30. Adding 0.5 rounds to the
        // nearest whole number.
        if (ratio < idealRatio) {
            const int32_t fitted = static_cast<int32_t>(width / idealRatio + 0.5);
            return CGRectMake(0, (height - fitted) / 2, width, fitted);
        }
        // The opposite case fills the height: 320x240 in a 400x240 view keeps its width of 320 and
        // starts at x 40.
        if (ratio > idealRatio) {
            const int32_t fitted = static_cast<int32_t>(height * idealRatio + 0.5);
            return CGRectMake((width - fitted) / 2, 0, fitted, height);
        }
        return CGRectMake(0, 0, width, height);
    }
    if (height != 0)
        return CGRectMake(0, 0, width, height);
    // Without any height the result is an empty rectangle at the middle of the width.
    return CGRectMake(width / 2, 0, 0, height);
}

void VXMediaView::didAddSubview(UIView* subview)
{
    if (!subview)
        return;
    subview->setFrame(mediaViewBounds());
    if (!mActualMediaView) {
        // The argument is a raw pointer, so the list is searched for the shared one to keep. The
        // first view added stays the actual media view until willRemoveSubview() clears it.
        for (const auto& view : subviews()) {
            if (view.get() == subview)
                mActualMediaView = view;
        }
    }
}

void VXMediaView::willRemoveSubview(UIView* subview)
{
    if (subview && subview == mActualMediaView.get())
        mActualMediaView.reset();
}

void VXMediaView::setMediaHandler(const std::shared_ptr<NSObject>& newHandler)
{
    // Compared before the assignment, so setting the same handler again leaves open overlays
    // alone.
    if (newHandler != mMediaHandler.lock())
        closeOverlays();
    mMediaHandler = newHandler;
}

CGSize VXMediaView::idealSize() const
{
    const VXMediaHandlerProtocol* mediaHandler = handler();
    return mediaHandler ? mediaHandler->idealSize() : CGSize{0, 0};
}

CGSize VXMediaView::currentScaledSize() const
{
    return mediaViewBounds().size;
}

double VXMediaView::scale() const
{
    const CGSize current = currentScaledSize();
    const CGSize ideal = idealSize();
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes, before the
    // division.
    if (!(current.width > 0) || !(current.height > 0) || !(ideal.width > 0) || !(ideal.height > 0))
        return 0;
    // The smaller ratio counts: 320x180 shown for an ideal 640x360 gives 0.5.
    return std::min(current.width / ideal.width, current.height / ideal.height);
}

void VXMediaView::setScale(double factor)
{
    const CGSize ideal = idealSize();
    setScaledSize(CGSize{ideal.width * factor, ideal.height * factor});
}

bool VXMediaView::canShowVideoControls() const
{
    // Depends only on whether the handler implements the video attributes interface, not on
    // whether a clip has any.
    return dynamic_cast<VXVideoAttributesProtocol*>(mMediaHandler.lock().get()) != nullptr;
}
