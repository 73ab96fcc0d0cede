/*
 * Builds the grid's cells and the offline veils in code and hands them out as if they came from
 * nib files. Each cell builder makes a new cell at a fixed layout size, adds its parts from back
 * to front, stores them in the cell's fields, wires its buttons to the cell's operations and last
 * gives the parts their resizing masks. The builders are registered by name with UINib when a cell
 * is first asked for. The order inside a builder matters: a later subview lies over an earlier
 * one, and the masks are worked out from the frames as they stand.
 */
#include <memory>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemGroupCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemGroupTransferController.h"
#include "app/UI/ViewController/KZMediaItemTransferController.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_nib.h"

// The layouts of the grid's cells and of the offline veils, registered under their names (for the cells
// also their reuse identifiers). Sizes: tiles 150 x 140, rows 320 x 72 (iPad rows 704 x 72).
namespace {

// Makes a view of the given class, places it in its parent's coordinates and puts it in front of
// the parent's earlier subviews. The parent must exist, so a container such as the status strip
// has to be made before its labels.
template <class View>
std::shared_ptr<View> add(const UIViewPtr& parent, const CGRect& frame) {
    auto view = std::make_shared<View>();
    view->setFrame(frame);
    parent->addSubview(view);
    return view;
}

// The clear background lets the strip or row behind the text show through, which matters because
// the strips change colour when pressed or selected.
UILabelPtr label(const UIViewPtr& parent, const CGRect& frame, double size, bool bold, UIColorPtr color) {
    auto made = add<UILabel>(parent, frame);
    made->setFont(bold ? KZAppearanceManager::defaultBoldFontWithSize(size) : KZAppearanceManager::defaultFontWithSize(size));
    made->setTextColor(std::move(color));
    made->setBackgroundColor(UIColor::clearColor());
    return made;
}

// A button's touch-up-inside calls the cell's operation while the cell lives.
template <class Cell>
void wire(const UIButtonPtr& button, const std::shared_ptr<Cell>& cell, void (Cell::*touched)(const UIButtonPtr&)) {
    // The button belongs to the cell and keeps this action, so a strong pointer here would make a
    // cycle and the cell would never be freed.
    std::weak_ptr<Cell> weak = cell;
    button->addAction(
        [weak, touched](UIControl& sender, UIEvent*) {
            // The action is added to a UIButton only, so the sender can be cast without a check.
            // Once the cell is gone the lock gives null and the touch does nothing.
            if (auto owner = weak.lock()) (owner.get()->*touched)(std::static_pointer_cast<UIButton>(sender.shared_from_this()));
        },
        UIControlEventTouchUpInside);
}

// Selection mark and veil over the whole cell, the highlight overlay under it.
template <class Cell>
void addSelectionViews(const std::shared_ptr<Cell>& cell, const CGRect& bounds) {
    // Black at a quarter opacity, hidden until the cell is highlighted. Builders call this after
    // adding the other parts, so that both views lie over them.
    auto highlighted = add<UIImageView>(cell->contentView(), bounds);
    highlighted->setBackgroundColor(UIColor::colorWithWhite(0, 0.25));
    highlighted->setHidden(true);
    highlighted->setUserInteractionEnabled(false);
    cell->setHighlightedImageView(highlighted);
    // Touches have to pass through, because this view covers every button of the cell.
    auto selected = add<UIImageView>(cell->contentView(), bounds);
    // Starts fully transparent, so the view can stay visible without tinting a cell that is not
    // selected; its background and image change with the selection state. The content mode keeps
    // the mark at its own size on the right edge.
    selected->setBackgroundColor(UIColor::colorWithWhite(1, 0.0));
    selected->setContentMode(UIViewContentModeRight);
    selected->setUserInteractionEnabled(false);
    cell->setSelectedImageView(selected);
}

// The bar with its status line and time text, hidden until the item has a transfer.
template <class Cell>
void addTransferProgress(const std::shared_ptr<Cell>& cell, const UIViewPtr& parent, const CGRect& frame) {
    // The result is dropped, so the call can matter only through what it sets up, and it comes
    // before the bar is made.
    KZMediaItemTransferController::sharedMediaItemTransferController();
    cell->transferProgressView = add<KZMediaItemTransferProgressView>(parent, frame);
    cell->transferProgressView->setShowStatusMessage(true);
    cell->transferProgressView->setShowTimeRemainingMessage(true);
    cell->transferProgressView->setHidden(true);
}

// The group counterpart of addTransferProgress: it also asks for its shared controller first and
// starts hidden, but it turns on no time text and leaves it to the caller to store the bar in the
// cell.
KZMediaItemGroupTransferProgressViewPtr addGroupTransferProgress(const UIViewPtr& parent, const CGRect& frame) {
    KZMediaItemGroupTransferController::sharedController();
    auto bar = add<KZMediaItemGroupTransferProgressView>(parent, frame);
    bar->setShowStatusMessage(true);
    bar->setHidden(true);
    return bar;
}

// Adds a dark line with a square picture, the sharer's name and a details button at the right. All
// sizes come from the frame, so one function serves the tile's line, 22 high, and the row's, 16
// high.
void addShareLine(KZMediaItemCollectionViewCell& cell, const UIViewPtr& parent, const CGRect& frame) {
    cell.shareView = add<UIView>(parent, frame);
    cell.shareView->setBackgroundColor(UIColor::colorWithWhite(0, 0.55));
    cell.shareImageView = add<KZArtworkView>(cell.shareView, CGRectMake(2, 2, frame.size.height - 4, frame.size.height - 4));
    // The name starts 2 points after a square as wide as the line is high and ends 38 points
    // before the right edge, 4 short of the details button, which starts at 34. In the tile, 150 x
    // 22, it runs from 24 to 112 and the button starts at 116.
    cell.sharedByLabel = label(cell.shareView, CGRectMake(frame.size.height + 2, 2, frame.size.width - frame.size.height - 40,
                                                          frame.size.height - 4),
                               11, false, UIColor::whiteColor());
    // Beside the line rather than in it: shown for the user's own shares, whose line may be hidden.
    cell.shareDetailsButton = add<UIButton>(parent, CGRectMake(CGRectGetMaxX(frame) - 34, frame.origin.y, 32, frame.size.height));
    cell.shareDetailsButton->setBackgroundColor(KZAppearanceManager::KZBlueColor());
    cell.shareDetailsButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    cell.shareDetailsButton->titleLabel()->setFont(KZAppearanceManager::defaultBoldFontWithSize(11));
}

// Lets a cell drawn at its layout size follow the size its grid gives it: parts spanning more than
// half the width stretch with it, parts on the right keep to the right edge, parts covering the
// whole cell follow its height. A tile (followHeight) also gives its extra height to the artwork at
// its top, keeps its lower parts to the bottom edge and the parts within them where they are; a row
// keeps its parts at the top.
void stretchCell(const UIViewPtr& parent, bool followHeight, int depth = 0) {
    // The masks follow from the sizes and frames of this moment, so this must run after the last
    // subview is added and before the cell is given another size. A view added later gets no mask
    // from here.
    const CGSize size = parent->bounds().size;
    for (const auto& child : parent->subviews()) {
        const CGRect frame = child->frame();
        UIViewAutoresizing mask = UIViewAutoresizingNone;
        // In the iPhone row the texts are 164 wide against a half of 160, so they just count as
        // stretching; the artwork, 96 wide at x 8, passes neither test and stays at the left.
        if (frame.size.width > size.width / 2) mask |= UIViewAutoresizingFlexibleWidth;
        else if (frame.origin.x > size.width / 2) mask |= UIViewAutoresizingFlexibleLeftMargin;
        // In the 140 high tile, top parts start above 35 and end by 91. The artwork, 0 to 84, is
        // one of them, while the progress bar, starting at 68, is not. In a tile 200 high the
        // artwork therefore grows to 144 and the strip moves from 84 to 144, still 56 high.
        const bool top = frame.origin.y < size.height * 0.25 && CGRectGetMaxY(frame) <= size.height * 0.65;
        // For rows this is the one test that gives a vertical mask: the actions button, 0 to 72,
        // grows with the row and the artwork, 8 to 64, does not. In tiles, flexible margins on
        // both sides keep the preparing text, 32 to 52 of 84, in the middle as its view grows. A
        // part ending within the top fifth, such as the new-item mark at 4 to 14, gets no vertical
        // mask and stays in its corner.
        if (frame.origin.y <= 0 && frame.size.height >= size.height - 0.5) mask |= UIViewAutoresizingFlexibleHeight;
        else if (followHeight && depth > 0) mask |= UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;
        else if (followHeight && CGRectGetMaxY(frame) > size.height * 0.2)
            mask |= top ? UIViewAutoresizingFlexibleHeight : UIViewAutoresizingFlexibleTopMargin;
        child->setAutoresizingMask(mask);
        // Goes one level down and no further, measuring the grandchildren against the child's own
        // size. The texts inside a row's itemDetailsView lie a level deeper and keep the places
        // they are given.
        if (depth == 0) stretchCell(child, followHeight, depth + 1);
    }
}

// Makes the item tile: 84 points of artwork over a 56 point status strip. The owner and the
// options of the nib call are not used, and each call gives a cell of its own.
std::vector<NSObjectPtr> buildTile(const NSObjectPtr&, const ValueDictionary&) {
    const CGRect bounds = CGRectMake(0, 0, 150, 140);
    auto cell = std::make_shared<KZMediaItemTileCollectionViewCell>(bounds);
    cell->setReuseIdentifier(kMediaItemTileCollectionViewCellReuseIdentifier);
    cell->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    const UIViewPtr& content = cell->contentView();
    // Filling keeps the picture's proportions and lets it run over the frame, so it has to be
    // clipped or it would cover the status strip.
    cell->mediaItemArtworkView = add<KZArtworkView>(content, CGRectMake(0, 0, 150, 84));
    cell->mediaItemArtworkView->setContentMode(UIViewContentModeScaleAspectFill);
    cell->mediaItemArtworkView->setClipsToBounds(true);
    cell->mediaItemArtworkView->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
    // Covers exactly the artwork, so the title stays readable while playback is being prepared. It
    // is added before the button and the marks, which therefore lie over it.
    cell->preparingPlaybackView = add<UIView>(content, CGRectMake(0, 0, 150, 84));
    cell->preparingPlaybackView->setBackgroundColor(UIColor::colorWithWhite(0, 0.6));
    cell->preparingPlaybackLabel = label(cell->preparingPlaybackView, CGRectMake(0, 32, 150, 20), 12, false, UIColor::whiteColor());
    cell->preparingPlaybackLabel->setTextAlignment(NSTextAlignmentCenter);
    // The line takes the lowest 22 points of the artwork, 62 to 84, and ends where the status
    // strip begins.
    addShareLine(*cell, content, CGRectMake(0, 62, 150, 22));
    cell->callToActionButton = add<UIButton>(content, CGRectMake(10, 24, 130, 36));
    cell->callToActionButton->setBackgroundColor(KZAppearanceManager::KZBlueColor());
    cell->callToActionButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    cell->itemIsNewImageView = add<UIImageView>(content, CGRectMake(4, 4, 10, 10));
    cell->itemIsNewImageView->setBackgroundColor(KZAppearanceManager::KZBlueColor());

    cell->statusView = add<UIView>(content, CGRectMake(0, 84, 150, 56));
    // The strip's three looks are kept in the cell, which applies them as the state of the status
    // button changes. The builder itself gives the strip no background.
    cell->normalBackgroundColorStatusView = UIColor::colorWithWhite(0.2, 1);
    cell->highlightedBackgroundColorStatusView = KZAppearanceManager::KZBlueColor();
    cell->selectedBackgroundColorStatusView = UIColor::colorWithWhite(0.35, 1);
    cell->statusViewBackgroundImageView = add<UIImageView>(cell->statusView, CGRectMake(0, 0, 150, 56));
    cell->titleLabel = label(cell->statusView, CGRectMake(8, 6, 116, 18), 13, true, UIColor::whiteColor());
    cell->durationLabel = label(cell->statusView, CGRectMake(8, 28, 40, 16), 11, false, UIColor::colorWithWhite(0.8, 1));
    cell->dateLabel = label(cell->statusView, CGRectMake(54, 28, 70, 16), 11, false, UIColor::colorWithWhite(0.8, 1));
    cell->deviceSourceImageView = add<UIImageView>(cell->statusView, CGRectMake(128, 8, 16, 16));
    cell->mediaActionsImageView = add<UIImageView>(cell->statusView, CGRectMake(128, 30, 16, 16));
    cell->mediaActionsImageView->setImage(UIImage::imageNamed("icon-actions-white"));
    cell->mediaActionsImageView->setContentMode(UIViewContentModeScaleAspectFit);
    // Added last and as large as the strip, so that a touch on the title, the date or an icon
    // reaches this button.
    cell->statusViewButton = add<KZStateObservedButton>(cell->statusView, CGRectMake(0, 0, 150, 56));
    // Lies over the lowest 16 points of the artwork and over part of the share line, which was
    // added earlier.
    addTransferProgress(cell, content, CGRectMake(0, 68, 150, 16));
    addSelectionViews(cell, bounds);
    wire<KZMediaItemTileCollectionViewCell>(cell->statusViewButton, cell, &KZMediaItemTileCollectionViewCell::touchedStatusViewButton);
    wire<KZMediaItemTileCollectionViewCell>(cell->callToActionButton, cell, &KZMediaItemTileCollectionViewCell::touchedCallToActionButton);
    // The class is named because touchedShareDetailsButton belongs to the base cell: deduction
    // would find the tile in one argument and the base in the other and fail. With the class
    // given, the tile's pointer converts.
    wire<KZMediaItemCollectionViewCell>(cell->shareDetailsButton, cell, &KZMediaItemCollectionViewCell::touchedShareDetailsButton);
    // Comes after all parts are in place. It also gives the call-to-action button a mask that
    // grows with the tile, so the line that clears that mask has to follow it.
    stretchCell(cell->contentView(), true);
    // The call-to-action button takes the width of its content and keeps its place and height when the
    // tile grows, so that its rounded ends stay round and its size does not hang on when it was fitted.
    cell->callToActionButton->setAutoresizingMask(UIViewAutoresizingNone);
    return {cell};
}

// Makes an item row for both idioms, which differ in width, cell class and reuse identifier. The
// identifier has to be the one that the row is registered under, since the cell carries it for
// reuse.
template <class Cell>
std::vector<NSObjectPtr> buildRow(double width, const char* reuseIdentifier) {
    const CGRect bounds = CGRectMake(0, 0, width, 72);
    auto cell = std::make_shared<Cell>(bounds);
    cell->setReuseIdentifier(reuseIdentifier);
    cell->setBackgroundColor(UIColor::whiteColor());
    const UIViewPtr& content = cell->contentView();
    // The texts start 8 points after the artwork, which ends at 104, and stop where the 44 point
    // actions button begins. That gives 320 - 112 - 44 = 164 points on the iPhone and 704 - 112 -
    // 44 = 548 on the iPad.
    const double textX = 112, textWidth = width - textX - 44;
    cell->mediaItemArtworkView = add<KZArtworkView>(content, CGRectMake(8, 8, 96, 56));
    cell->mediaItemArtworkView->setContentMode(UIViewContentModeScaleAspectFill);
    cell->mediaItemArtworkView->setClipsToBounds(true);
    cell->mediaItemArtworkView->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    cell->itemIsNewImageView = add<UIImageView>(content, CGRectMake(2, 30, 4, 12));
    cell->itemIsNewImageView->setBackgroundColor(KZAppearanceManager::KZBlueColor());
    cell->titleLabel = label(content, CGRectMake(textX, 6, textWidth, 18), 14, true, UIColor::colorWithWhite(0.15, 1));
    cell->titleLabel->setNumberOfLines(2);
    addShareLine(*cell, content, CGRectMake(textX, 26, textWidth, 16));
    // Holds two lines of 16 points, the item's details at 0 and the local or cloud line at 18, so
    // both can be moved or hidden together.
    cell->contentDetailsView = add<UIView>(content, CGRectMake(textX, 30, textWidth, 36));
    cell->itemDetailsView = add<UIView>(cell->contentDetailsView, CGRectMake(0, 0, textWidth, 16));
    const UIColorPtr grey = UIColor::colorWithWhite(0.45, 1);
    cell->deviceImageView = add<UIImageView>(cell->itemDetailsView, CGRectMake(0, 0, 16, 16));
    cell->durationLabel = label(cell->itemDetailsView, CGRectMake(20, 0, 40, 16), 11, false, grey);
    // The dividers start hidden because a divider makes sense only between two texts that are both
    // there, and that is known only once the cell has an item.
    auto divider = [&](double x) {
        auto view = add<UIImageView>(cell->itemDetailsView, CGRectMake(x, 3, 1, 10));
        view->setBackgroundColor(UIColor::colorWithWhite(0.7, 1));
        view->setHidden(true);
        return view;
    };
    cell->durationDateDividerImageView = divider(66);
    // These are starting places, spaced for the wide row. In the iPhone row the details view is
    // 164 wide, so the size text at 167 would begin past its end; the tests require the texts
    // shown to end inside the view, so the cell has to place them again when it takes an item.
    cell->dateLabel = label(cell->itemDetailsView, CGRectMake(73, 0, 80, 16), 11, false, grey);
    cell->dateSizeDividerImageView = divider(160);
    cell->sizeLabel = label(cell->itemDetailsView, CGRectMake(167, 0, 50, 16), 11, false, grey);
    cell->sizeFileTypeDividerImageView = divider(224);
    cell->containerFileTypeLabel = label(cell->itemDetailsView, CGRectMake(231, 0, 40, 16), 11, false, grey);
    cell->localCloudView = add<UIView>(cell->contentDetailsView, CGRectMake(0, 18, textWidth, 16));
    cell->deviceSourceImageView = add<UIImageView>(cell->localCloudView, CGRectMake(0, 0, 16, 16));
    cell->localCloudLabel = label(cell->localCloudView, CGRectMake(20, 0, textWidth - 20, 16), 11, false, grey);
    // As high as the row, so the whole right end takes the touch and not just the icon.
    cell->mediaActionsButton = add<KZStateObservedButton>(content, CGRectMake(width - 44, 0, 44, 72));
    cell->mediaActionsButton->setImage(UIImage::imageNamed("icon-actions-highlight"), UIControlStateNormal);
    addTransferProgress(cell, content, CGRectMake(textX, 48, textWidth, 16));
    addSelectionViews(cell, bounds);
    // Names the list cell even when Cell is the iPhone class, whose pointer converts to it; the
    // operation is reached through the common class.
    wire<KZMediaItemListCollectionViewCell>(cell->mediaActionsButton, cell, &KZMediaItemListCollectionViewCell::touchedMediaActionsButton);
    wire<KZMediaItemCollectionViewCell>(cell->shareDetailsButton, cell, &KZMediaItemCollectionViewCell::touchedShareDetailsButton);
    // Without followHeight a higher row keeps its texts and artwork at the top, and only parts
    // that cover its full height grow.
    stretchCell(cell->contentView(), false);
    return {cell};
}

// A white veil at 60 percent that dims what lies under it. It takes no touches, so an offline
// item's buttons can still be reached. It has the size of a tile although the row's name is
// registered with it too, so whoever puts it in a cell must give it the cell's size.
std::vector<NSObjectPtr> buildOfflineVeil(const NSObjectPtr&, const ValueDictionary&) {
    auto veil = std::make_shared<UIView>();
    veil->setFrame(CGRectMake(0, 0, 150, 140));
    veil->setBackgroundColor(UIColor::colorWithWhite(1, 0.6));
    veil->setUserInteractionEnabled(false);
    return {veil};
}

// Places the title with the count and the type icon 22 points lower. The count leaves 22 points at
// the right for the icon, which is 16 wide: in the tile, with x 8 and width 134, the count ends at
// 120 and the icon runs from 126 to 142.
void addGroupTexts(KZMediaItemGroupCollectionViewCell& cell, const UIViewPtr& parent, double x, double y, double width,
                   UIColorPtr titleColor, UIColorPtr countColor) {
    cell.titleLabel = label(parent, CGRectMake(x, y, width, 18), 13, true, std::move(titleColor));
    cell.mediaItemCountLabel = label(parent, CGRectMake(x, y + 22, width - 22, 16), 11, false, std::move(countColor));
    cell.groupTypeImageView = add<UIImageView>(parent, CGRectMake(x + width - 16, y + 22, 16, 16));
}

std::vector<NSObjectPtr> buildGroupTile(const NSObjectPtr&, const ValueDictionary&) {
    const CGRect bounds = CGRectMake(0, 0, 150, 140);
    auto cell = std::make_shared<KZMediaItemGroupTileCollectionViewCell>(bounds);
    cell->setReuseIdentifier(kMediaItemGroupTileCollectionViewCellReuseIdentifier);
    cell->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    const UIViewPtr& content = cell->contentView();
    // Three artworks stacked, the first in front.
    cell->mediaItemArtworkView3 = add<KZArtworkView>(content, CGRectMake(16, 4, 118, 66));
    cell->mediaItemArtworkView2 = add<KZArtworkView>(content, CGRectMake(8, 10, 134, 70));
    cell->mediaItemArtworkView = add<KZArtworkView>(content, CGRectMake(0, 16, 150, 68));
    // The white border sets the overlapping pictures apart, and the grey shows while a view has no
    // picture. The views were added from the third to the first, and that order alone puts the
    // first in front.
    for (const auto& view : {cell->mediaItemArtworkView3, cell->mediaItemArtworkView2, cell->mediaItemArtworkView}) {
        view->setContentMode(UIViewContentModeScaleAspectFill);
        view->setClipsToBounds(true);
        view->setBackgroundColor(UIColor::colorWithWhite(0.75, 1));
        view->layer()->setBorderWidth(1);
        view->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    }
    cell->statusView = add<UIView>(content, CGRectMake(0, 84, 150, 56));
    cell->normalBackgroundColorStatusView = UIColor::colorWithWhite(0.2, 1);
    cell->highlightedBackgroundColorStatusView = KZAppearanceManager::KZBlueColor();
    cell->selectedBackgroundColorStatusView = UIColor::colorWithWhite(0.35, 1);
    cell->statusViewBackgroundImageView = add<UIImageView>(cell->statusView, CGRectMake(0, 0, 150, 56));
    addGroupTexts(*cell, cell->statusView, 8, 6, 134, UIColor::whiteColor(), UIColor::colorWithWhite(0.8, 1));
    // Covers the strip and all its texts, so it has to be added after them.
    cell->statusViewButton = add<KZStateObservedButton>(cell->statusView, CGRectMake(0, 0, 150, 56));
    cell->progressView = addGroupTransferProgress(content, CGRectMake(0, 68, 150, 16));
    addSelectionViews(cell, bounds);
    wire<KZMediaItemGroupTileCollectionViewCell>(cell->statusViewButton, cell,
                                                 &KZMediaItemGroupTileCollectionViewCell::touchedStatusViewButton);
    stretchCell(cell->contentView(), true);
    return {cell};
}

// Makes the group row at one width, 320, for both idioms; a wider grid relies on the masks from
// stretchCell.
std::vector<NSObjectPtr> buildGroupRow(const NSObjectPtr&, const ValueDictionary&) {
    const CGRect bounds = CGRectMake(0, 0, 320, 72);
    auto cell = std::make_shared<KZMediaItemGroupListCollectionViewCell>(bounds);
    cell->setReuseIdentifier(kMediaItemGroupListCollectionViewCellReuseIdentifier);
    cell->setBackgroundColor(UIColor::whiteColor());
    const UIViewPtr& content = cell->contentView();
    cell->mediaItemArtworkView = add<KZArtworkView>(content, CGRectMake(8, 8, 96, 56));
    cell->mediaItemArtworkView->setContentMode(UIViewContentModeScaleAspectFill);
    cell->mediaItemArtworkView->setClipsToBounds(true);
    cell->mediaItemArtworkView->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    addGroupTexts(*cell, content, 112, 8, 164, UIColor::colorWithWhite(0.15, 1), UIColor::colorWithWhite(0.45, 1));
    cell->titleLabel->setNumberOfLines(2);
    // addGroupTexts puts the count and the icon at y 30, which leaves room for a title of one
    // line. Moving them to 48 frees 40 points below the title's top at 8 for its two lines. This
    // has to be done before stretchCell reads the frames.
    cell->mediaItemCountLabel->setFrame(CGRectMake(112, 48, 142, 16));
    cell->groupTypeImageView->setFrame(CGRectMake(260, 48, 16, 16));
    cell->mediaDetailsButton = add<KZStateObservedButton>(content, CGRectMake(276, 0, 44, 72));
    cell->mediaDetailsButton->setImage(UIImage::imageNamed("icon-actions-highlight"), UIControlStateNormal);
    // Has the same line as the count and the icon and was added after them, so it lies over them
    // while a transfer is shown.
    cell->progressView = addGroupTransferProgress(content, CGRectMake(112, 48, 164, 16));
    addSelectionViews(cell, bounds);
    wire<KZMediaItemGroupListCollectionViewCell>(cell->mediaDetailsButton, cell,
                                                 &KZMediaItemGroupListCollectionViewCell::touchedMediaDetailsButton);
    stretchCell(cell->contentView(), false);
    return {cell};
}

// Each name must be the one that the cells and the grid ask for, because a builder is found by
// that string alone.
void registerCellLayouts() {
    UINib::registerNib(kMediaItemTileCollectionViewCellReuseIdentifier, buildTile);
    // The row builder needs a width and an identifier that the nib call does not pass, so a small
    // function supplies them.
    UINib::registerNib(kMediaItemListCollectionViewCellReuseIdentifier, [](const NSObjectPtr&, const ValueDictionary&) {
        return buildRow<KZMediaItemListCollectionViewCell>(704, kMediaItemListCollectionViewCellReuseIdentifier);
    });
    UINib::registerNib(kMediaItemListCollectionViewCelliPhoneReuseIdentifier, [](const NSObjectPtr&, const ValueDictionary&) {
        return buildRow<KZMediaItemListCollectionViewCell_iPhone>(320, kMediaItemListCollectionViewCelliPhoneReuseIdentifier);
    });
    // Both names give the same veil. Its object is a plain view, so it has to be instantiated
    // through UINib: KZMediaItemCellFromNib would return null for it.
    UINib::registerNib("KZMediaItemCellOfflineView", buildOfflineVeil);
    UINib::registerNib("KZMediaItemiPhoneListCellOfflineView", buildOfflineVeil);
    UINib::registerNib(kMediaItemGroupTileCollectionViewCellReuseIdentifier, buildGroupTile);
    UINib::registerNib(kMediaItemGroupListCollectionViewCellReuseIdentifier, buildGroupRow);
}

}  // namespace

// Returns a new cell built by the layout registered under the name, or null if the name is
// unknown, the builder gave nothing or its first object is not a collection view cell. Callers
// that need a certain class still have to cast and check the result.
UICollectionViewCellPtr KZMediaItemCellFromNib(const std::string& nibName) {
    // A static local is initialised once, even with several threads, so the layouts are registered
    // on the first call and not again. A cell made here can therefore count on the veils' names
    // being known.
    static const bool registered = (registerCellLayouts(), true);
    (void)registered;
    auto nib = UINib::nibWithName(nibName);
    if (!nib) return nullptr;
    auto objects = nib->instantiateWithOwner(nullptr);
    // The builders return the cell as the first and only top-level object, and nothing but the
    // first is looked at here.
    return objects.empty() ? nullptr : std::dynamic_pointer_cast<UICollectionViewCell>(objects.front());
}
