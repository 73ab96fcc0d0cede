/*
 * Creates the bar's controls, measures the bar, places the controls and paints the backdrop. From
 * top to bottom the height is split into the status bar part, the button row, a title row when
 * needed, and the transfer progress; sizeThatFits adds up the same parts that layoutSubviews takes
 * away. Layout also leaves the separator position for drawRect and then requests a redraw, so
 * painting relies on layout having run.
 */
#include "app/UI/Player/KZVideoTopBarView.h"

#include <algorithm>

#include "app/Categories/UIApplication+KZ.h"
#include "app/UI/ViewController/KZMediaItemTransferController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_font.h"

namespace {
constexpr double kTopBarSecondRowHeight = 50;
// Compared with the width left after the content insets, not with the full width of the bar.
constexpr double kTopBarTwoRowWidthLimit = 400;
constexpr double kTopBarTitleGap = 36;
}  // namespace

bool KZPlayerIsPhoneIdiom() {
    return UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiom::Pad;
}

// The idiom and the status bar height are read once here and kept for the life of the bar; the
// button paddings below and the later height sums build on them.
KZVideoTopBarView::KZVideoTopBarView(const CGRect& frame)
    : UIView(frame), isPhone_(KZPlayerIsPhoneIdiom()), statusBarHeight_(shownStatusBarHeight(UIApplication::sharedApplication())) {
    setOpaque(false);
    // The backdrop and separator are drawn for one exact size, so a resize has to draw again
    // instead of stretching the old pixels.
    setContentMode(UIViewContentModeRedraw);
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setTextColor(UIColor::colorWithWhite(0.9, 1));
    titleLabel_->setFont(UIFont::fontWithName("Helvetica", 16));
    titleLabel_->setBackgroundColor(UIColor::clearColor());

    doneButton_ = std::make_shared<UIButton>();
    doneButton_->setImage(UIImage::imageNamed("back-button.png"), UIControlStateNormal);
    doneButton_->setTitle(NSLocalizedString("MP_BACK"), UIControlStateNormal);
    doneButton_->setTitleColor(UIColor::colorWithWhite(0.9, 1), UIControlStateNormal);
    doneButton_->setTitleColor(UIColor::colorWithWhite(0.5, 1), UIControlStateHighlighted);
    doneButton_->setOpaque(false);
    doneButton_->setBackgroundColor(UIColor::colorWithWhite(1, 0.1));
    doneButton_->titleLabel()->setFont(UIFont::fontWithName("Helvetica", 16));
    doneButton_->setContentEdgeInsets(isPhone_ ? UIEdgeInsetsMake(8, 10, 8, 15) : UIEdgeInsetsMake(10, 10, 10, 15));

    toolsButton_ = std::make_shared<UIButton>();
    toolsButton_->setImage(UIImage::imageNamed("icon-actions-white.png"), UIControlStateNormal);
    toolsButton_->setImage(UIImage::imageNamed("icon-actions-highlight.png"), UIControlStateHighlighted);
    toolsButton_->setContentEdgeInsets(isPhone_ ? UIEdgeInsetsMake(2, 14, 2, 0) : UIEdgeInsetsMake(4, 4, 4, 4));
    toolsButton_->setHidden(true);

    chromeCastView_ = KZChromeCastView::create();
    chromeCastView_->setImage(UIImage::imageNamed("icon-chromecast-white"), UIControlStateNormal);

    // The result is dropped; the call puts the shared controller in place before the progress view
    // is built.
    KZMediaItemTransferController::sharedMediaItemTransferController();
    transferProgressView_ = std::make_shared<KZMediaItemTransferProgressView>();
    transferProgressView_->setShowStatusMessage(true);
    transferProgressView_->setShowTimeRemainingMessage(true);
    transferProgressView_->setDisplayOptions(1);
    transferProgressView_->setHidden(true);
    // Showing or hiding the progress changes the height that sizeThatFits returns, so the parent
    // has to lay out again, not just the bar. This is why setShowsTransferProgressView requests no
    // layout itself.
    transferProgressView_->setHiddenObserver([this](bool) {
        if (auto parent = superview()) parent->setNeedsLayout();
    });

    addSubview(titleLabel_);
    addSubview(doneButton_);
    addSubview(toolsButton_);
    addSubview(chromeCastView_);
    addSubview(transferProgressView_);
}

void KZVideoTopBarView::setTitle(const std::string& title) {
    titleLabel_->setText(title);
    setNeedsLayout();
}

void KZVideoTopBarView::setShowsToolsButton(bool shows) {
    // The button's hidden flag is the state itself: showsToolsButton() reads it back, and it also
    // helps to decide between one row and two.
    toolsButton_->setHidden(!shows);
    setNeedsLayout();
}

bool KZVideoTopBarView::includeStatusBarInView() {
    // Compared by number, so "10.0" ranks above "7.0"; a plain string comparison would put it
    // below.
    return NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") >= 0;
}

// Covers the status bar part and the button row. With a 20-point status bar a phone gives 80 and a
// pad 95 from system 7 on; earlier systems give 60 and 75.
double KZVideoTopBarView::topBarViewHeight() const {
    return (isPhone_ ? 60 : 75) + (includeStatusBarInView() ? statusBarHeight_ : 0);
}

CGRect KZVideoTopBarView::contentRect() const {
    const CGRect b = bounds();
    const UIEdgeInsets& in = contentEdgeInsets_;
    CGRect rect = CGRectMake(b.origin.x + in.left, b.origin.y + in.top, std::max(0.0, b.size.width - in.left - in.right),
                             std::max(0.0, b.size.height - in.top - in.bottom));
    if (includeStatusBarInView()) {
        rect.origin.y += statusBarHeight_;
        // Taken off the height as well, so the bottom edge stays put. Bounds of 320 x 80 with the
        // default right inset of 10 and a 20-point status bar give x 0, y 20, 310 x 60.
        rect.size.height -= statusBarHeight_;
    }
    return rect;
}

// Without the tools button the title has room enough beside the back button, so even a narrow bar
// keeps one row. With the default insets, a 409-point bar leaves 399 and gets two rows, a
// 410-point bar leaves 400 and gets one.
bool KZVideoTopBarView::useTwoRowDisplayForAvailableWidth(double width) const {
    return width < kTopBarTwoRowWidthLimit && showsToolsButton();
}

// Zero while the progress is hidden, so layout and drawing can subtract it without a test of their
// own.
double KZVideoTopBarView::progressHeight() const {
    return showsTransferProgressView() ? transferProgressView_->sizeThatFits(bounds().size).height : 0;
}

CGSize KZVideoTopBarView::sizeThatFits(const CGSize& size) const {
    const double width = std::max(0.0, size.width - contentEdgeInsets_.left - contentEdgeInsets_.right);
    // Measured against the offered size; progressHeight() would use the current bounds, which may
    // still be the old ones.
    const double p = showsTransferProgressView() ? transferProgressView_->sizeThatFits(size).height : 0;
    // A phone with a 20-point status bar, 320 points offered, tools shown and no progress: 310 is
    // under 400, so the height is 80 + 50 = 130.
    return CGSizeMake(size.width, p + topBarViewHeight() + (useTwoRowDisplayForAvailableWidth(width) ? kTopBarSecondRowHeight : 0));
}

void KZVideoTopBarView::layoutSubviews() {
    const CGRect c = contentRect();
    const double p = progressHeight();
    const bool twoRows = useTwoRowDisplayForAvailableWidth(c.size.width);
    // In that 130-point bar the content is 110 high, which leaves 60 for the button row; the title
    // row then starts at y 80.
    const double rowHeight = std::max(0.0, c.size.height - p - (twoRows ? kTopBarSecondRowHeight : 0));
    const double bottom = c.origin.y + c.size.height;

    const CGSize done = doneButton_->sizeThatFits(c.size);
    doneButton_->setFrame(CGRectMake(c.origin.x, c.origin.y, done.width, rowHeight));
    // Left edge of what has been placed from the right so far. Tools come first, then cast, and a
    // title in the same row ends where they begin, so this order matters.
    double right = c.origin.x + c.size.width;
    if (showsToolsButton()) {
        const CGSize tools = toolsButton_->sizeThatFits(c.size);
        right -= tools.width;
        toolsButton_->setFrame(CGRectMake(right, c.origin.y + (rowHeight - tools.height) / 2, tools.width, tools.height));
    }
    if (!chromeCastView_->isHidden()) {
        const CGSize cast = chromeCastView_->sizeThatFits(c.size);
        right -= cast.width;
        chromeCastView_->setFrame(CGRectMake(right, c.origin.y + 1 + (rowHeight - cast.height) / 2, cast.width, cast.height));
    }
    if (twoRows) {
        titleLabel_->setTextAlignment(NSTextAlignmentCenter);
        const double y = bottom - p - kTopBarSecondRowHeight;
        titleLabel_->setFrame(CGRectMake(c.origin.x, y, c.size.width, kTopBarSecondRowHeight));
        // The line is stroked 2 points wide around its centre, so one point down keeps it wholly
        // inside the title row.
        rowSeparatorY_ = y + 1;
    } else {
        titleLabel_->setTextAlignment(NSTextAlignmentLeft);
        const double x = CGRectGetMaxX(doneButton_->frame()) + kTopBarTitleGap;
        titleLabel_->setFrame(CGRectMake(x, c.origin.y, right - x, rowHeight));
        // Marks that there is no separator; drawRect tests for exactly this value.
        rowSeparatorY_ = -1;
    }
    if (showsTransferProgressView()) {
        // Adds the side insets back, so the progress runs across the full width of the bar while
        // the other controls keep their margins.
        transferProgressView_->setFrame(CGRectMake(c.origin.x - contentEdgeInsets_.left, bottom - p,
                                                   c.size.width + contentEdgeInsets_.left + contentEdgeInsets_.right, p));
    }
    // A new separator position or progress height does not repaint the backdrop by itself.
    setNeedsDisplay();
}

void KZVideoTopBarView::drawRect(const CGRect&) {
    auto context = UIGraphicsGetCurrentContext();
    const CGRect b = bounds();
    const double p = progressHeight();
    CGContextSetFillColorWithColor(context, CGColorCreate(0.06, 0.06, 0.06, 0.7));
    CGContextFillRect(context, CGRectMake(b.origin.x, b.origin.y, b.size.width, b.size.height - p));
    // The strip behind the progress view stays free of the dark fill; with no progress its height
    // is zero and nothing is cleared.
    CGContextClearRect(context, CGRectMake(b.origin.x, b.origin.y + b.size.height - p, b.size.width, p));
    if (rowSeparatorY_ == -1) return;
    CGContextSetStrokeColorWithColor(context, CGColorCreate(1, 1, 1, 0.1));
    CGContextSetLineWidth(context, 2);
    auto line = CGPathCreateMutable();
    CGPathMoveToPoint(line, b.origin.x, rowSeparatorY_);
    CGPathAddLineToPoint(line, b.origin.x + b.size.width, rowSeparatorY_);
    CGContextAddPath(context, line);
    CGContextStrokePath(context);
}
