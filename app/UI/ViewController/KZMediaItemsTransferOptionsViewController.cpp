/*
 * Builds the device list in code, tracks which rows are chosen and reports the result through one
 * completion block. The constructor registers the layout and makes the two buttons; viewDidLoad
 * then reads the connected devices, fills the table and measures it for a popover. Row taps change
 * selectedDevices_, which decides both the check marks and whether send is enabled. The screen
 * does not close itself: whoever supplied the block does that.
 */
#include "app/UI/ViewController/KZMediaItemsTransferOptionsViewController.h"

#include <algorithm>

#include "app/Device/KZDeviceManager.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_nib.h"

namespace {
constexpr const char* kDeviceCellIdentifier = "Cell";

// The list's layout: a plain table filling the screen.
void registerTransferOptionsLayout() {
    // A static local is initialized once per process, so the layout is registered a single time
    // however many lists are made.
    static const bool registered = [] {
        UINib::registerNib(KZMediaItemsTransferOptionsViewController::kLayoutName, [](const NSObjectPtr& owner, const ValueDictionary&) {
            auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 260));
            auto table = std::make_shared<UITableView>(root->bounds(), UITableViewStylePlain);
            // The starting frame is only nominal, as the flexible width and height make the table
            // follow the root view when it is resized.
            table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            root->setBackgroundColor(UIColor::whiteColor());
            table->setBackgroundColor(UIColor::whiteColor());
            root->addSubview(table);
            // The table is wired up only if the owner is this kind of screen. Without that,
            // tableView_ stays null and the methods below skip their table work.
            if (auto screen = std::dynamic_pointer_cast<KZMediaItemsTransferOptionsViewController>(owner)) {
                table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(screen));
                table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(screen));
                screen->setTableView(table);
                screen->setView(root);
            }
            return std::vector<NSObjectPtr>{root};
        });
        return true;
    }();
    (void)registered;
}
}  // namespace

// The comma expression registers the layout before the base class receives its name, so the name
// is known by the time the view is loaded.
KZMediaItemsTransferOptionsViewController::KZMediaItemsTransferOptionsViewController(Completion completion)
    : UIViewController((registerTransferOptionsLayout(), kLayoutName)), completionBlock_(std::move(completion)) {
    std::weak_ptr<KZMediaItemsTransferOptionsViewController> weak;
    // shared_from_this cannot be used inside a constructor, so both button blocks capture the
    // plain pointer and rely on the screen being alive when tapped.
    auto cancel = [this](UIBarButtonItem&) { cancelBarBtnPressed(); };
    navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, cancel));
    sendToBarButton_ = std::make_shared<UIBarButtonItem>(NSLocalizedString("SEND_TO_BUTTON_TITLE"), UIBarButtonItemStyleDone,
                                                         [this](UIBarButtonItem&) { sendToBarBtnPressed(); });
    navigationItem()->setRightBarButtonItem(sendToBarButton_);
}

void KZMediaItemsTransferOptionsViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setEdgesForExtendedLayout(UIRectEdgeNone);
    // Must come before the automatic choice below, which enables the button again.
    sendToBarButton_->setEnabled(false);
    // Read once per load: a device that connects later does not appear in an open list.
    connectedDevices_ = KZDeviceManager::deviceManager()->connectedDevicesWithType(KZDeviceUIUtils::deviceTypeForHomeNetwork());
    if (tableView_) tableView_->reloadData();
    // A single device is chosen through the same path as a tap, so its check mark and the send
    // button follow. The reload comes first so that row 0 exists.
    if (connectedDevices_.size() == 1 && tableView_) didSelectRowAtIndexPath(*tableView_, NSIndexPath{0, 0});
    setContentSizeForViewInPopover();
}

void KZMediaItemsTransferOptionsViewController::setContentSizeForViewInPopover() {
    if (!tableView_) return;
    // Layout has to run first, or the content height could still be that of the table before its
    // rows were loaded.
    view()->layoutIfNeeded();
    tableView_->layoutIfNeeded();
    // The call names the base class because this class's method without arguments hides the setter
    // of the same name.
    UIViewController::setContentSizeForViewInPopover(CGSizeMake(view()->bounds().size.width, tableView_->contentSize().height));
}

// Compares pointers, so a device counts as chosen only if it is the very same object.
bool KZMediaItemsTransferOptionsViewController::isChosen(const KZDevicePtr& device) const {
    return std::find(selectedDevices_.begin(), selectedDevices_.end(), device) != selectedDevices_.end();
}

long KZMediaItemsTransferOptionsViewController::numberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(connectedDevices_.size());
}

UITableViewCellPtr KZMediaItemsTransferOptionsViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                    const NSIndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kDeviceCellIdentifier);
    // Font, colour and selection style are set once per cell; text and check mark are set on every
    // call because a reused cell still shows its previous row.
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kDeviceCellIdentifier);
        cell->textLabel()->setFont(UIFont::fontWithName("TrebuchetMS", 17));
        cell->textLabel()->setTextColor(UIColor::darkGrayColor());
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    // A row outside the list throws here instead of reading past the end.
    const auto& device = connectedDevices_.at(static_cast<std::size_t>(indexPath.row));
    cell->textLabel()->setText(device->name());
    cell->setAccessoryType(isChosen(device) ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    return cell;
}

void KZMediaItemsTransferOptionsViewController::didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= connectedDevices_.size()) return;
    const auto& device = connectedDevices_[static_cast<std::size_t>(indexPath.row)];
    // Tapping toggles, and a device chosen again goes to the end. Choosing A, B, then A twice more
    // leaves B, A, which is also the order of sending.
    if (isChosen(device)) {
        std::erase(selectedDevices_, device);
    } else {
        selectedDevices_.push_back(device);
    }
    // The table returns a cell only for a visible row; other rows get their mark when
    // cellForRowAtIndexPath next builds them.
    if (auto cell = tableView.cellForRowAtIndexPath(indexPath))
        cell->setAccessoryType(isChosen(device) ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    toggleCopyToBtn();
}

void KZMediaItemsTransferOptionsViewController::toggleCopyToBtn() { sendToBarButton_->setEnabled(!selectedDevices_.empty()); }

void KZMediaItemsTransferOptionsViewController::cancelBarBtnPressed() {
    // The block may close the screen and drop its last owner, so this reference keeps it alive
    // until the call returns.
    auto keep = shared_from_this();
    if (completionBlock_) completionBlock_(*this, nullptr);
}

void KZMediaItemsTransferOptionsViewController::sendToBarBtnPressed() {
    auto keep = shared_from_this();
    // The block receives a pointer to this local copy, which is valid only during the call; a
    // receiver that needs the devices later must copy them.
    const auto chosen = selectedDevices_;
    if (completionBlock_) completionBlock_(*this, &chosen);
}
