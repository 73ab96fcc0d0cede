/*
 * Lists options in a table sized for a popover and reports the chosen one, or none if the list
 * disappears first. The constructor registers a layout that makes the table and ties it to its
 * owner; once the view loads, the rows are measured so that the presenter can read the popover
 * size. A tapped row and viewDidDisappear both end in callCompletion, which gives up its callback
 * on first use.
 */
#include "app/UI/ViewController/KZMediaOptionsViewController.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/View/KZHighlightedTextCell.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_nib.h"

namespace {
constexpr const char* kOptionCellIdentifier = "UITableViewCell";

// The options' pictures are avatars, drawn large enough for any picture view: one taller than the
// row's room is shown at that height, with its pixels at a denser scale.
UIImagePtr rowPicture(const UIImagePtr& image, double room) {
    if (!image || room <= 0 || image->size().height <= room) return image;
    // Raising the scale shrinks the picture without redrawing it. A picture 80 points high at
    // scale 2 has 160 pixels; for a room of 36 the scale becomes 2 * 80 / 36, about 4.44, and 160
    // pixels then measure 36 points.
    return UIImage::imageWithCGImage(image->CGImage(), image->scale() * image->size().height / room, image->imageOrientation());
}

// The list's layout: a plain table view whose data source and delegate are its owner.
void registerOptionsLayout() {
    // A static local is initialised once, so later lists do not register the layout again.
    static const bool registered = [] {
        UINib::registerNib(KZMediaOptionsViewController::kLayoutName, [](const NSObjectPtr& owner, const ValueDictionary&) {
            auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 200), UITableViewStylePlain);
            if (auto screen = std::dynamic_pointer_cast<KZMediaOptionsViewController>(owner)) {
                table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(screen));
                table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(screen));
                // The table itself becomes the screen's view, which is what lets tableView() cast
                // view() to a table.
                screen->setView(table);
            }
            return std::vector<NSObjectPtr>{table};
        });
        return true;
    }();
    (void)registered;
}
}  // namespace

// The comma expression registers the layout before the base class receives its name.
KZMediaOptionsViewController::KZMediaOptionsViewController(std::string title, std::vector<KZMediaOptionPtr> options,
                                                           Completion completion)
    : KZViewController((registerOptionsLayout(), kLayoutName)), title_(std::move(title)), options_(std::move(options)),
      completion_(std::move(completion)) {}

void KZMediaOptionsViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    // Keeps the table from extending under the navigation bar, whose height the picker adds
    // separately.
    setEdgesForExtendedLayout(UIRectEdgeNone);
    setTitle(title_);
    setContentSizeForViewInPopover();
}

void KZMediaOptionsViewController::setContentSizeForViewInPopover() {
    auto table = tableView();
    if (!table) return;
    // The content height is right only after the rows have been reloaded and laid out, so both
    // come before it is read.
    table->reloadData();
    table->layoutIfNeeded();
    UIViewController::setContentSizeForViewInPopover(CGSizeMake(table->bounds().size.width, table->contentSize().height));
}

KZMediaOptionPtr KZMediaOptionsViewController::optionForIndexPath(const NSIndexPath& indexPath) const {
    // A row outside the list gives null, which shows as an empty cell or, when selected, counts as
    // a cancel.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= options_.size()) return nullptr;
    return options_[static_cast<std::size_t>(indexPath.row)];
}

long KZMediaOptionsViewController::numberOfRowsInSection(UITableView&, long) { return static_cast<long>(options_.size()); }

UITableViewCellPtr KZMediaOptionsViewController::cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KZHighlightedTextCell>(tableView.dequeueReusableCellWithIdentifier(kOptionCellIdentifier));
    if (!cell) {
        cell = std::make_shared<KZHighlightedTextCell>(UITableViewCellStyleDefault, kOptionCellIdentifier);
        cell->textLabel()->setFont(KZAppearanceManager::tableCellFont());
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    auto option = optionForIndexPath(indexPath);
    cell->textLabel()->setText(option ? option->name() : "");
    constexpr double rowPictureMargin = 4;
    // A row height of 44 leaves the picture 44 - 2 * 4 = 36 points.
    cell->setImage(rowPicture(option ? option->image() : nullptr, tableView.rowHeight() - 2 * rowPictureMargin), UIControlStateNormal);
    // The image view shows the state's picture from the start, not only once the row is first touched.
    cell->setHighlighted(cell->isHighlighted(), false);
    return cell;
}

void KZMediaOptionsViewController::didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    callCompletion(optionForIndexPath(indexPath));
}

void KZMediaOptionsViewController::viewDidDisappear(bool animated) {
    KZViewController::viewDidDisappear(animated);
    // Does nothing after a choice, since the callback has been used up by then.
    callCompletion(nullptr);
}

void KZMediaOptionsViewController::callCompletion(const KZMediaOptionPtr& option) {
    // The callback leaves the member before it runs, because it may remove the popover and so
    // bring viewDidDisappear back here during the call.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(option);
}
