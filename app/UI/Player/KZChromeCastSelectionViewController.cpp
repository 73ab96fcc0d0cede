/*
 * Lets the user pick where playback goes: row 0 stands for this device, the rows after it for
 * receivers, and a pick is handed to the shared cast controller. While that controller has an
 * active item, the table is empty and hidden, and a casting panel with a timer-driven position
 * label takes its place. The receivers are copied and sorted once in viewDidLoad, so a row number
 * keeps meaning the same receiver. Receiver rows also ask for running session info, whose answer
 * may arrive after the cell has been reused.
 */
#include "app/UI/Player/KZChromeCastSelectionViewController.h"

#include <algorithm>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/NSString+KZ.h"
#include "app/ChromeCast/KZChromeCastController.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/avfoundation/lowercased.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_nib.h"

namespace {

// In seconds, so the panel's position label is rewritten twice a second.
constexpr double kChromeCastPositionInterval = 0.5;

}  // namespace

// ---- Row ----

KZChromeCastDeviceTableViewCell::KZChromeCastDeviceTableViewCell()
    : UITableViewCell(UITableViewCellStyleDefault, KZChromeCastDeviceTableViewCellName) {
    chromeCastDeviceImage_ = std::make_shared<KZArtworkView>();
    // The 24-point icon has 10 points above and below it in a 44-point row. It ends at x = 34,
    // which leaves a 10-point gap before the name at 44.
    chromeCastDeviceImage_->setFrame(CGRectMake(10, 10, 24, 24));
    chromeCastDeviceImage_->setContentMode(UIViewContentModeCenter);
    chromeCastDeviceName_ = std::make_shared<UILabel>();
    chromeCastDeviceName_->setFrame(CGRectMake(44, 0, 226, 44));
    chromeCastDeviceName_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    chromeCastDeviceName_->setFont(UIFont::systemFontOfSize(15));
    chromeCastDeviceName_->setTextColor(UIColor::colorWithWhite(0.2, 1));
    contentView()->addSubview(chromeCastDeviceImage_);
    contentView()->addSubview(chromeCastDeviceName_);
}

void KZChromeCastDeviceTableViewCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    // The colour must be read before clear(), which writes normalTextColor_ back to the label; the
    // other way round the label would be given a null colour.
    normalTextColor_ = chromeCastDeviceName_->textColor();
    clear();
}

void KZChromeCastDeviceTableViewCell::prepareForReuse() {
    UITableViewCell::prepareForReuse();
    clear();
}

// Brings the cell back to its blank state, both after loading and before reuse. Emptying the
// device ID also matters for row 0, which never sets one: a late answer for the receiver shown
// earlier no longer matches.
void KZChromeCastDeviceTableViewCell::clear() {
    chromeCastDeviceName_->setText("");
    chromeCastDeviceName_->setTextColor(normalTextColor_);
    chromeCastDeviceImage_->setImage(nullptr);
    deviceID_.clear();
}

void KZChromeCastDeviceTableViewCell::setHighlighted(bool highlighted, bool animated) {
    UITableViewCell::setHighlighted(highlighted, animated);
    if (highlighted) {
        // The current colour is kept rather than assuming normalTextColor_, because a selected row
        // already has the selected colour and must get it back when the touch ends.
        preHighlightedTextColor_ = chromeCastDeviceName_->textColor();
        chromeCastDeviceName_->setTextColor(KZAppearanceManager::selectedTextColor());
    } else if (preHighlightedTextColor_) {
        chromeCastDeviceName_->setTextColor(preHighlightedTextColor_);
    }
}

void KZChromeCastDeviceTableViewCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    chromeCastDeviceName_->setTextColor(selected ? KZAppearanceManager::selectedTextColor() : normalTextColor_);
}

// ---- Chooser ----

KZChromeCastSelectionViewController::KZChromeCastSelectionViewController()
    : KZViewController(KZChromeCastSelectionViewControllerName) {
    // Done at construction, ahead of viewDidLoad, whose cell factory looks up the row's layout by
    // name.
    KZRegisterChromeCastLayouts();
}

KZChromeCastSelectionViewController::~KZChromeCastSelectionViewController() {
    // The run loop holds a scheduled repeating timer, so without this it would go on firing after
    // the controller is gone.
    if (positionTimer_) positionTimer_->invalidate();
}

// Decides between panel and list for the whole class. A true result also guarantees that the cast
// controller and its active item are non-null, which setupView relies on.
bool KZChromeCastSelectionViewController::showsCastingPanel() const {
    auto cast = KZChromeCastController::sharedChromeCastController();
    return cast && cast->activeItem();
}

void KZChromeCastSelectionViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    tableView->registerCellFactory(KZChromeCastDeviceTableViewCellName, [](const std::string&) -> UITableViewCellPtr {
        // The row's layout, woken as a layout's views are.
        auto objects = UINib::nibWithName(KZChromeCastDeviceTableViewCellName)->instantiateWithOwner(nullptr);
        // An empty layout, or a first object that is not a table cell, gives null instead of a
        // wrongly typed cell.
        return objects.empty() ? nullptr : std::dynamic_pointer_cast<UITableViewCell>(objects.front());
    });
    if (auto cast = KZChromeCastController::sharedChromeCastController()) chromeCastDevices_ = cast->chromeCastDeviceManager()->devices();
    // Comparing lowercased names puts "attic" before "Bedroom", where a plain comparison would put
    // the capital first. Names that differ only in case keep the order the device manager gave
    // them.
    std::stable_sort(chromeCastDevices_.begin(), chromeCastDevices_.end(), [](const KZChromeDevicePtr& a, const KZChromeDevicePtr& b) {
        return lowercased(a->friendlyName()) < lowercased(b->friendlyName());
    });
    tableView->setDataSource(std::static_pointer_cast<KZChromeCastSelectionViewController>(shared_from_this()));
    tableView->setDelegate(std::static_pointer_cast<KZChromeCastSelectionViewController>(shared_from_this()));
    // Comes after the sort and the data source, since it reloads the table and looks receivers up
    // by row; updatePopoverSize then measures the filled table.
    setupView();
    updatePopoverSize();
}

void KZChromeCastSelectionViewController::setupView() {
    auto cast = KZChromeCastController::sharedChromeCastController();
    const bool panel = showsCastingPanel();
    chromeCastingView->setHidden(!panel);
    tableView->setHidden(panel);
    if (panel) {
        // The active item may be there while no receiver is selected; the header is then formatted
        // with an empty name.
        const auto& selected = cast->selectedChromeCastDevice();
        headerLabel->setText(KZStringWithFormat(NSLocalizedString("CHROMECAST_CASTINGTODEVICE"),
                                                {Value(selected ? selected->friendlyName() : std::string())}));
        headerImageView->setImage(UIImage::imageNamed("icon-chromecast-select"));
        const auto& item = cast->activeItem();
        chromeCastingTitleLabel->setText(item->title().value_or(""));
        chromeCastingMediaItemArtworkView->setArtwork(item->artwork());
    } else {
        headerLabel->setText(NSLocalizedString("CHROMECAST_CHOOSEDEVICE"));
        headerImageView->setImage(UIImage::imageNamed("icon-chromecast-normal"));
    }
    // Reloading drops a table's selection, so the row is marked only afterwards.
    tableView->reloadData();
    // The row of the selected receiver (or of this device) is marked.
    const auto selected = cast ? cast->selectedChromeCastDevice() : nullptr;
    for (long row = 0; !panel && row < numberOfRowsInSection(*tableView, 0); ++row) {
        auto device = deviceForRow(row);
        // Two nulls match as well: row 0 has no device, and no selected receiver means that
        // playback is on this device. Receivers are compared with isSameDevice, not by pointer, so
        // another object for the same receiver still matches.
        if ((!device && !selected) || (device && selected && device->isSameDevice(*selected)))
            tableView->selectRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0), false, UITableViewScrollPositionNone);
    }
}

// Fits the popover to the rows: the table's content height plus whatever the view shows outside
// the table. With a view 300 high, a table 250 high and 176 points of rows, the height is 176 +
// 300 - 250 = 226. The panel keeps the view's own size.
void KZChromeCastSelectionViewController::updatePopoverSize() {
    const CGRect area = view()->bounds();
    if (showsCastingPanel()) {
        setContentSizeForViewInPopover(area.size);
        return;
    }
    // The content size is read just below, so pending layout has to be done first.
    tableView->layoutIfNeeded();
    setContentSizeForViewInPopover(
        CGSizeMake(area.size.width, tableView->contentSize().height + area.size.height - tableView->frame().size.height));
}

void KZChromeCastSelectionViewController::viewWillAppear(bool animated) {
    KZViewController::viewWillAppear(animated);
    // The list needs no timer, and a timer that is already running is kept, so a repeated call
    // does not start a second one.
    if (!showsCastingPanel() || positionTimer_) return;
    // The timer's block holds the controller weakly; a strong reference would keep it alive for as
    // long as the timer runs.
    std::weak_ptr<KZChromeCastSelectionViewController> weak =
        std::static_pointer_cast<KZChromeCastSelectionViewController>(shared_from_this());
    positionTimer_ = NSTimer::scheduledTimerWithTimeInterval(kChromeCastPositionInterval, true, [weak](NSTimer&) {
        if (auto self = weak.lock()) self->updatePosition();
    });
    // Fills the label at once instead of leaving it unset until the first tick.
    updatePosition();
}

void KZChromeCastSelectionViewController::viewDidDisappear(bool animated) {
    KZViewController::viewDidDisappear(animated);
    if (positionTimer_) positionTimer_->invalidate();
    // Clearing the pointer lets the next viewWillAppear start a new timer.
    positionTimer_ = nullptr;
}

void KZChromeCastSelectionViewController::updatePosition() {
    auto cast = KZChromeCastController::sharedChromeCastController();
    // Without a controller or a session, both position and duration are shown as zero.
    auto session = cast ? cast->selectedChromeCastDeviceSession() : nullptr;
    const double position = session ? session->streamPosition() : 0.0;
    const double duration = session ? session->streamDuration() : 0.0;
    chromeCastingPlayPositionLabel->setText(KZStringWithFormat(
        NSLocalizedString("CHROMECAST_PLAYPOSITION_TEXT"), {Value(stringFromTimeInterval(position)), Value(stringFromTimeInterval(duration))}));
}

void KZChromeCastSelectionViewController::touchedDisconnectButton() {
    // A null device means this device, the same value that picking row 0 sends.
    if (auto cast = KZChromeCastController::sharedChromeCastController()) cast->setSelectedChromeCastDevice(nullptr);
}

void KZChromeCastSelectionViewController::touchedChromeCastingButton() {
    if (auto cast = KZChromeCastController::sharedChromeCastController()) cast->showChromeCastPlaybackViewController();
}

// Maps a row to its receiver, shifted by one for this device's row. With 3 receivers, row 1 gives
// index 0 and row 3 gives index 2, while row 0 and row 4 give null.
KZChromeDevicePtr KZChromeCastSelectionViewController::deviceForRow(long row) const {
    return row <= 0 || row > static_cast<long>(chromeCastDevices_.size()) ? nullptr : chromeCastDevices_[static_cast<std::size_t>(row - 1)];
}

long KZChromeCastSelectionViewController::numberOfRowsInSection(UITableView&, long) {
    // One more than the receivers, for this device's row: 3 receivers make 4 rows, and none still
    // leaves 1.
    return showsCastingPanel() ? 0 : static_cast<long>(chromeCastDevices_.size()) + 1;
}

UITableViewCellPtr KZChromeCastSelectionViewController::cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KZChromeCastDeviceTableViewCell>(table.dequeueReusableCellWithIdentifier(KZChromeCastDeviceTableViewCellName));
    if (!cell) return nullptr;
    auto cast = KZChromeCastController::sharedChromeCastController();
    const auto selected = cast ? cast->selectedChromeCastDevice() : nullptr;
    auto device = deviceForRow(indexPath.row);
    if (device) {
        const bool isSelected = selected && device->isSameDevice(*selected);
        // Set before the session info is requested, so that even an answer given during the call
        // finds the matching ID.
        cell->setDeviceID(device->deviceID());
        cell->chromeCastDeviceName()->setText(device->friendlyName());
        cell->chromeCastDeviceImage()->setImage(UIImage::imageNamed(isSelected ? "icon-chromecast-select" : "icon-chromecast-normal"));
        // The callback may outlive the cell, so it holds it weakly and carries its own copies of
        // the ID and the name.
        std::weak_ptr<KZChromeCastDeviceTableViewCell> weakCell = cell;
        const std::string deviceID = device->deviceID();
        const std::string name = device->friendlyName();
        device->runningSessionInfo([weakCell, deviceID, name](const ValueDictionary& info) {
            auto row = weakCell.lock();
            // The cell may show another receiver by now.
            if (!row || row->deviceID() != deviceID) return;
            auto description = info.find("description");
            // Without a description the row keeps the plain name set above.
            if (description == info.end() || description->second.stringValue().empty()) return;
            row->chromeCastDeviceName()->setText(KZStringWithFormat(NSLocalizedString("CHROMECAST_DEVICE_DESCRIPTION_FORMAT"),
                                                                    {Value(name), description->second}));
        });
    } else {
        const bool tablet = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
        // This device counts as selected when no receiver is, so the test is reversed: a phone
        // with no receiver selected gets icon-phone-select.
        const char* image = tablet ? (selected ? "icon-tablet-normal" : "icon-tablet-select")
                                   : (selected ? "icon-phone-normal" : "icon-phone-select");
        cell->chromeCastDeviceName()->setText(
            KZStringWithFormat(NSLocalizedString("CHROMECAST_THISDEVICE"), {Value(KZDeviceUIUtils::deviceModelName(false))}));
        cell->chromeCastDeviceImage()->setImage(UIImage::imageNamed(image));
    }
    return cell;
}

void KZChromeCastSelectionViewController::didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    if (auto cast = KZChromeCastController::sharedChromeCastController()) cast->setSelectedChromeCastDevice(deviceForRow(indexPath.row));
}
