/*
 * Lets the user choose which videos a tab lists, from a table or from a bar of five buttons, and
 * reports the choice to a weakly held delegate. A tapped button or selected row ends in
 * updateCategory, which stores category and device before calling the delegate, because the
 * delegate reads them back from the chooser. The bar can present the table as a devices list with
 * itself as delegate, so a pick there runs through the bar's own updateCategory and on to the
 * bar's delegate. The layouts are built in code and must be registered before a chooser loads its
 * view.
 */
#include "app/UI/ViewController/ContentTabs/KZVideoCategoryViewController.h"

#include <algorithm>
#include <mutex>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/View/KZHighlightedTextCell.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabLayouts.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_nib.h"

namespace {

constexpr const char* kCellIdentifier = "KZVideoCategoryTableViewCell";
constexpr const char* kDeviceSelectorFormat = "%@  \u25BE";

// A null device counts as not connected, so callers can pass a missing device without checking it
// first.
bool isChooserDeviceConnected(const KZDevicePtr& device) { return device && device->state() == KZDeviceState_Connected; }

}  // namespace

// ---- Base ----

std::shared_ptr<KZVideoCategoryViewController> KZVideoCategoryViewController::videoCategoryViewController() {
    KZRegisterVideoCategoryLayouts();
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) {
        // The orientation is read once, when the chooser is created. Anything but the two portrait
        // values, an unknown orientation included, takes the wider landscape bar.
        const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
        const bool portrait = orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown;
        return std::make_shared<KZVideoCategoryButtonBarViewController>(portrait ? KZVideoCategoryButtonBarPortraitLayoutName
                                                                                 : KZVideoCategoryButtonBarLayoutName);
    }
    return std::make_shared<KZVideoCategoryTableViewController>();
}

// The numbers 0 to 3 and 5 have titles; 4 is a gap in the enum and falls to the default. A device
// that is null or not connected gives the general devices title, so a stale name does not stay on
// screen.
std::optional<std::string> KZVideoCategoryViewController::titleForCategory(int category, const KZDevicePtr& device) {
    switch (category) {
        case KZVideoCategoryAllVideos: return NSLocalizedString("SH_ALLVIDEOS");
        case KZVideoCategoryCloud: return NSLocalizedString("SH_CLOUD");
        case KZVideoCategoryCameraRoll: return NSLocalizedString("VCVC_CAMERAROLL");
        case KZVideoCategoryDownloads: return NSLocalizedString("SH_DOWNLOADS");
        case KZVideoCategoryDevices: return isChooserDeviceConnected(device) ? device->name() : NSLocalizedString("VCVC_UNVEL_DEVICES");
        default: return std::nullopt;
    }
}

void KZVideoCategoryViewController::updateCategory(int category, const KZDevicePtr& device) {
    // The delegate may drop its last reference to this chooser while it handles the call, for
    // example by dismissing the popover that shows it. This reference keeps the object alive until
    // the method returns.
    auto keep = shared_from_this();
    category_ = category;
    device_ = device;
    // The call is virtual, so the button bar also refreshes its title here. Other categories leave
    // the current remote device alone, which lets the bar return to it later; the devices category
    // with a null device clears it.
    if (category == KZVideoCategoryDevices) setCurrentRemoteDevice(device);
    if (auto delegate = delegate_.lock()) delegate->videoCategoryViewControllerDidFinish(*this);
}

// ---- Table ----

std::vector<KZDevicePtr> KZVideoCategoryTableViewController::connectedDevices() {
    return KZDeviceManager::deviceManager()->connectedDevicesWithType(KZDeviceUIUtils::deviceTypeForHomeNetwork());
}

void KZVideoCategoryTableViewController::viewDidLoad() {
    KZVideoCategoryViewController::viewDidLoad();
    // The devices are copied once per view load, and the row counts, the header's number and
    // deviceForIndexPath all use this copy. A device that connects later does not shift the rows
    // under a tap.
    remoteDevices_ = connectedDevices();
    if (tableView) {
        // shared_from_this gives a pointer to a base type, so it is cast back to reach the data
        // source and delegate interfaces. The controller must already be owned by a shared_ptr
        // when its view loads.
        auto self = std::dynamic_pointer_cast<KZVideoCategoryTableViewController>(shared_from_this());
        tableView->setDataSource(self);
        tableView->setDelegate(self);
        tableView->reloadData();
    }
    // This comes after reloadData because the popover's height is measured from the table's
    // content.
    setContentSizeForViewInPopover();
}

void KZVideoCategoryTableViewController::viewDidUnload() {
    tableView = nullptr;
    KZVideoCategoryViewController::viewDidUnload();
}

// Section 0 holds the fixed categories, section 1 the devices and section 2 the connect row. Two
// devices give 4 + 2 + 0 = 6 rows, no devices give 4 + 0 + 1 = 5, and a devices-only list of two
// gives 0 + 2 + 0 = 2. A devices-only list without devices is empty.
long KZVideoCategoryTableViewController::numberOfRowsInSection(UITableView&, long section) {
    switch (section) {
        case 0: return showDevicesOnly_ ? 0 : 4;
        case 1: return static_cast<long>(remoteDevices_.size());
        case 2: return remoteDevices_.empty() && !showDevicesOnly_ ? 1 : 0;
        default: return 0;
    }
}

std::optional<std::string> KZVideoCategoryTableViewController::titleForHeaderInSection(long section) const {
    // A list of nothing but devices needs no heading. In the full table the heading stays even
    // with no devices and then counts 0.
    if (section != 1 || showDevicesOnly_) return std::nullopt;
    return KZLocalizedFormat("VCVC_UNVEL_DEVICES_HEADER",
                             {Value(NSLocalizedString("VCVC_UNVEL_DEVICES")), Value(static_cast<long long>(remoteDevices_.size()))});
}

double KZVideoCategoryTableViewController::heightForHeaderInSection(UITableView& table, long section) {
    // Height and view both depend on titleForHeaderInSection, so a section without a title takes
    // no space and gets no view.
    return titleForHeaderInSection(section) ? table.sectionHeaderHeight() : 0;
}

UIViewPtr KZVideoCategoryTableViewController::viewForHeaderInSection(UITableView& table, long section) {
    auto title = titleForHeaderInSection(section);
    if (!title) return nullptr;
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, table.bounds().size.width, table.sectionHeaderHeight()));
    header->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
    auto label = std::make_shared<UILabel>(CGRectInset(header->bounds(), 10, 0));
    label->setText(*title);
    label->setFont(UIFont::boldSystemFontOfSize(13));
    label->setTextColor(UIColor::lightGrayColor());
    label->setBackgroundColor(UIColor::clearColor());
    header->addSubview(label);
    return header;
}

UITableViewCellPtr KZVideoCategoryTableViewController::cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<KZHighlightedTextCell>(UITableViewCellStyleDefault, kCellIdentifier);
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    configureCell(cell, indexPath);
    return cell;
}

void KZVideoCategoryTableViewController::configureCell(const UITableViewCellPtr& cell, const NSIndexPath& indexPath) {
    bool marked = false;
    std::string text;
    switch (indexPath.section) {
        case 0:
            // The row number is used directly as the category number. That holds for rows 0 to 3,
            // so a new category in this section must keep its enum value equal to its row.
            text = titleForCategory(static_cast<int>(indexPath.row), device()).value_or("");
            marked = indexPath.row == category();
            break;
        case 1: {
            auto device = deviceForIndexPath(indexPath);
            text = nameForDevice(device);
            // Devices are compared by identifier, so another object for the same device still
            // matches. If either side is null the row stays unmarked.
            marked = device && this->device() && device->identifier() == this->device()->identifier();
            break;
        }
        default:
            text = NSLocalizedString("VCVC_CONNECT");
            // The connect row stands for the devices category without a device, which is also what
            // selecting it stores.
            marked = category() == KZVideoCategoryDevices && !device();
            break;
    }
    cell->textLabel()->setText(text);
    cell->textLabel()->setFont(KZAppearanceManager::tableCellFont());
    cell->textLabel()->setTextColor(KZAppearanceManager::tableCellTextColorForState(UIControlStateNormal));
    // Set for unmarked rows too, because a reused cell may still carry the selection of its
    // earlier row.
    cell->setSelected(marked);
    // Marking the cell does not tell the table, so the row is selected there as well and
    // indexPathForSelectedRow agrees with what is shown.
    if (marked && tableView) tableView->selectRowAtIndexPath(indexPath, false, UITableViewScrollPositionNone);
    // The text colour follows the selection.
    if (auto highlighted = std::dynamic_pointer_cast<KZHighlightedTextCell>(cell)) highlighted->setHighlighted(false, false);
}

void KZVideoCategoryTableViewController::didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    switch (indexPath.section) {
        case 0: updateCategory(static_cast<int>(indexPath.row), nullptr); break;
        case 1: updateCategory(KZVideoCategoryDevices, deviceForIndexPath(indexPath)); break;
        default: updateCategory(KZVideoCategoryDevices, nullptr); break;
    }
}

KZDevicePtr KZVideoCategoryTableViewController::deviceForIndexPath(const NSIndexPath& indexPath) const {
    // An index outside the copied list gives null instead of reading past its end. In
    // didSelectRowAtIndexPath that amounts to choosing the devices category without a device.
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(remoteDevices_.size())) return nullptr;
    return remoteDevices_[static_cast<std::size_t>(indexPath.row)];
}

void KZVideoCategoryTableViewController::setContentSizeForViewInPopover() {
    double height = 0;
    if (tableView) {
        // The content size is current only after layout, so layout is forced before the height is
        // read. Without a table the height stays 0.
        tableView->layoutIfNeeded();
        height = tableView->contentSize().height;
    }
    KZVideoCategoryViewController::setContentSizeForViewInPopover(CGSizeMake(view()->frame().size.width, height));
}

// ---- Button bar ----

void KZVideoCategoryButtonBarViewController::viewDidLoad() {
    KZVideoCategoryViewController::viewDidLoad();
    // The loaded width must be recorded before updateUIForRemoteDeviceChange runs, since that call
    // may widen the view and the minimum would then be too large.
    minimumViewWidth_ = view()->frame().size.width;
    // setCategory stores the number without touching the buttons, so a category set before loading
    // gets its selected button here.
    updateUIForCategoryDidChange();
    updateUIForRemoteDeviceChange();
}

void KZVideoCategoryButtonBarViewController::viewDidUnload() {
    allVideosButton = cloudButton = cameraRollButton = downloadsButton = remoteDevicesButton = nullptr;
    KZVideoCategoryViewController::viewDidUnload();
}

void KZVideoCategoryButtonBarViewController::touchedRemoteDevicesButton(const UIViewPtr&) {
    // The first tap switches to the devices category with the device used last. A further tap,
    // with that category already showing, opens the list if there is something to choose.
    if (category() != KZVideoCategoryDevices) {
        updateCategory(KZVideoCategoryDevices, currentRemoteDevice());
        return;
    }
    if (!shouldShowDeviceSelector()) return;
    auto list = std::make_shared<KZVideoCategoryTableViewController>();
    // The list receives the bar's present choice through plain setters, which do not notify a
    // delegate, so its row can be marked without reporting a choice.
    list->setCategory(category());
    list->setDevice(currentRemoteDevice());
    list->setCurrentRemoteDevice(currentRemoteDevice());
    list->setDelegate(std::dynamic_pointer_cast<KZVideoCategoryButtonBarViewController>(shared_from_this()));
    list->setShowDevicesOnly(true);
    presentPopoverFromView(remoteDevicesButton, list);
}

void KZVideoCategoryButtonBarViewController::updateCategory(int category, const KZDevicePtr& device) {
    // The old button must be deselected while category() still names it. The base call then
    // changes the category, and the last step selects the new button; in another order two buttons
    // could stay selected.
    updateUIForCategoryWillChange();
    KZVideoCategoryViewController::updateCategory(category, device);
    updateUIForCategoryDidChange();
}

void KZVideoCategoryButtonBarViewController::setCurrentRemoteDevice(KZDevicePtr device) {
    KZVideoCategoryViewController::setCurrentRemoteDevice(std::move(device));
    updateUIForRemoteDeviceChange();
}

void KZVideoCategoryButtonBarViewController::videoCategoryViewControllerDidFinish(KZVideoCategoryViewController& chooser) {
    auto keep = shared_from_this();
    // The popover goes away before the choice is passed on. The list stays readable afterwards,
    // because its own updateCategory holds a reference to it during this call.
    dismissPopover();
    updateCategory(chooser.category(), chooser.device());
    updateUIForRemoteDeviceChange();
}

bool KZVideoCategoryButtonBarViewController::shouldShowDeviceSelector() const {
    // With two or more connected devices there is always a choice. With one, the list helps only
    // if the current device is missing or not connected; if that one is already current, or none
    // is connected, there is nothing to offer.
    const auto connected = KZVideoCategoryTableViewController::connectedDevices();
    if (connected.size() > 1) return true;
    if (connected.size() == 1) return !isChooserDeviceConnected(currentRemoteDevice());
    return false;
}

UIButtonPtr KZVideoCategoryButtonBarViewController::buttonForCurrentCategory() const {
    switch (category()) {
        case KZVideoCategoryAllVideos: return allVideosButton;
        case KZVideoCategoryCloud: return cloudButton;
        case KZVideoCategoryCameraRoll: return cameraRollButton;
        case KZVideoCategoryDownloads: return downloadsButton;
        case KZVideoCategoryDevices: return remoteDevicesButton;
        default: return nullptr;
    }
}

void KZVideoCategoryButtonBarViewController::updateUIForCategoryWillChange() {
    if (auto button = buttonForCurrentCategory()) button->setSelected(false);
}

void KZVideoCategoryButtonBarViewController::updateUIForCategoryDidChange() {
    if (auto button = buttonForCurrentCategory()) button->setSelected(true);
}

void KZVideoCategoryButtonBarViewController::updateUIForRemoteDeviceChange() {
    // The current device can be set before the view exists. Asking for view() then would load it
    // early, so the title waits for viewDidLoad.
    if (!remoteDevicesButton || !isViewLoaded()) return;
    std::string title = titleForCategory(KZVideoCategoryDevices, currentRemoteDevice()).value_or("");
    if (shouldShowDeviceSelector()) title = KZStringWithFormat(kDeviceSelectorFormat, {Value(title)});
    remoteDevicesButton->setTitle(title, UIControlStateNormal);

    // The bar grows (or shrinks back, never below its loaded width) by what the title needs.
    const CGRect buttonFrame = remoteDevicesButton->frame();
    const double fitting = remoteDevicesButton->sizeThatFits(buttonFrame.size).width;
    CGRect frame = view()->frame();
    // The change is what the title needs plus 5 points, less the button's present width. A bar
    // loaded at 580 with a 116-point button and a title needing 200 becomes 580 + 200 + 5 - 116 =
    // 669. The button stretches to 205, so a repeated call gives 669 + 200 + 5 - 205 = 669 and the
    // width settles.
    frame.size.width = std::max(minimumViewWidth_, frame.size.width + fitting + 5 - buttonFrame.size.width);
    if (auto superview = view()->superview()) {
        const double available = superview->bounds().size.width;
        // The superview's width caps the bar even below its loaded minimum, and the origin is
        // derived from the capped width to keep it centred.
        frame.size.width = std::min(frame.size.width, available);
        frame.origin.x = (available - frame.size.width) / 2;
        // The block captures the view and the frame by value, so it does not depend on this
        // controller or on local variables.
        auto bar = view();
        UIView::animateWithDuration(0.25, [bar, frame] { bar->setFrame(frame); });
    } else {
        // Without a superview there is no width to cap to or centre in, so the frame is set at
        // once and its origin is kept.
        view()->setFrame(frame);
    }
}

// ---- Layouts ----

namespace {

using namespace content_tab_layouts;

// Five buttons side by side; the devices button is the last and takes what the bar grows by.
std::vector<NSObjectPtr> buildButtonBar(const NSObjectPtr& owner, double buttonWidth) {
    constexpr double height = 36;
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 5 * buttonWidth, height));
    auto chooser = std::dynamic_pointer_cast<KZVideoCategoryButtonBarViewController>(owner);
    // The order must match the button indexes used for the outlets and actions below, and index 4
    // must stay the devices button because it is the one that stretches.
    const char* titles[] = {"SH_ALLVIDEOS", "SH_CLOUD", "VCVC_CAMERAROLL", "SH_DOWNLOADS", "VCVC_UNVEL_DEVICES"};
    std::vector<UIButtonPtr> buttons;
    for (int index = 0; index < 5; ++index) {
        auto button = barButton(CGRectMake(index * buttonWidth, 0, buttonWidth, height), NSLocalizedString(titles[index]));
        if (index == 4) button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        bar->addSubview(button);
        buttons.push_back(button);
    }
    // An owner of another type still gets the bar, but no outlets are set and no taps are wired.
    if (chooser) {
        using Bar = KZVideoCategoryButtonBarViewController;
        chooser->allVideosButton = buttons[0];
        chooser->cloudButton = buttons[1];
        chooser->cameraRollButton = buttons[2];
        chooser->downloadsButton = buttons[3];
        chooser->remoteDevicesButton = buttons[4];
        wire<Bar>(buttons[0], chooser, &Bar::touchedAllVideosButton);
        wire<Bar>(buttons[1], chooser, &Bar::touchedCloudButton);
        wire<Bar>(buttons[2], chooser, &Bar::touchedCameraRollButton);
        wire<Bar>(buttons[3], chooser, &Bar::touchedDownloadsButton);
        wire<Bar>(buttons[4], chooser, &Bar::touchedRemoteDevicesButton);
    }
    return {bar};
}

// Five buttons of 96 points make a 480-point bar; the landscape one below is 5 * 116 = 580 points
// wide.
std::vector<NSObjectPtr> buildPortraitButtonBar(const NSObjectPtr& owner, const ValueDictionary&) { return buildButtonBar(owner, 96); }
std::vector<NSObjectPtr> buildLandscapeButtonBar(const NSObjectPtr& owner, const ValueDictionary&) { return buildButtonBar(owner, 116); }

std::vector<NSObjectPtr> buildCategoryTable(const NSObjectPtr& owner, const ValueDictionary&) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 230, 264));
    root->setBackgroundColor(UIColor::colorWithWhite(0.12, 1));
    auto table = std::make_shared<UITableView>(root->bounds(), UITableViewStylePlain);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table->setBackgroundColor(UIColor::clearColor());
    root->addSubview(table);
    if (auto chooser = std::dynamic_pointer_cast<KZVideoCategoryTableViewController>(owner)) chooser->tableView = table;
    return {root};
}

}  // namespace

void KZRegisterVideoCategoryLayouts() {
    static std::once_flag once;
    // Registration is requested each time a chooser is created through the factory. call_once
    // makes repeated calls harmless and lets a concurrent caller return only after all three
    // layouts are registered.
    std::call_once(once, [] {
        UINib::registerNib(KZVideoCategoryButtonBarPortraitLayoutName, buildPortraitButtonBar);
        UINib::registerNib(KZVideoCategoryButtonBarLayoutName, buildLandscapeButtonBar);
        UINib::registerNib(KZVideoCategoryTableLayoutName, buildCategoryTable);
    });
}
