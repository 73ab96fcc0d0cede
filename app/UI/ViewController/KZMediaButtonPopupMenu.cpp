/*
 * Builds the action sheet for one media item or one collection and reports to a delegate what
 * becomes of it. A row must pass two gates: its name is in the allowed set, and where a rule
 * applies to it, KZMediaActionUtils or the state of devices and transfers permits it. show()
 * gathers the rows through presentableActions(), puts them in the sheet with a title and a cancel
 * row, and keeps the sheet in actionSheet_. The chosen row comes back through
 * actionSheetDidSelectItem(), which clears actionSheet_ and passes the row's action name and
 * object to perform(). willPerform(), didPerform() and didCancel() keep currentAction_ in step
 * with what the delegate hears.
 */
#include "app/UI/ViewController/KZMediaButtonPopupMenu.h"

#include <utility>

#include "app/ApplicationSupport/KZVideoQualityUtils.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "app/UI/ViewController/KZTransferUIUtils.h"
#include "platform/foundation/ns_bundle.h"

namespace {

Value entry(const std::string& title, const std::string& action) {
    return Value(ValueDictionary{{"title", title}, {KZActionSheetKey_Action, action}});
}

// The object travels inside the row, so the choice acts on the very device or transfer the row was
// made for, with no second lookup when it is tapped.
Value entry(const std::string& title, const std::string& action, const NSObjectPtr& object) {
    return Value(ValueDictionary{{"title", title}, {KZActionSheetKey_Action, action}, {"object", Value(object)}});
}

// An entry whose choice closes the sheet at once, since its flow shows a screen of its own.
Value unanimatedEntry(const std::string& title, const std::string& action) {
    return Value(ValueDictionary{{"title", title}, {KZActionSheetKey_Action, action}, {"animated", false}});
}

// This looks at devicesWithType(), while the copy rows in itemEntries() look at
// connectedDevicesWithType(); the two hub upload rows therefore do not ask for a connected hub.
bool hasCloudDevice() { return !KZDeviceManager::deviceManager()->devicesWithType(KZDeviceType_Cloud).empty(); }
KZDevicePtr firstCloudDevice() { return KZDeviceManager::deviceManager()->firstDeviceWithType(KZDeviceType_Cloud); }

// A null device gives an empty name, so the titles below can be formatted without a check of their
// own.
std::string deviceName(const KZDevicePtr& device) { return device ? device->name() : std::string(); }

// The cancel entry's title of a transfer; none for destinations that have no title.
std::optional<std::string> cancelTitle(const KZDeviceMediaTransferPtr& transfer) {
    // Downloads are settled first, by transfer type alone, so their destination plays no part in
    // the title.
    if (transfer->type() == KZDeviceMediaTransferTypeDownload) return NSLocalizedString("MI_POPUP_CANCEL_DOWNLOAD");
    const auto& destination = transfer->destinationDevice();
    // The switch matches the whole type value, unlike resumeTitle(), which tests single bits.
    switch (transfer->destinationDeviceType()) {
    case KZDeviceType_PC:
    case KZDeviceType_Ruzizo:
        return KZLocalizedFormat("MI_UPLOAD_TO_PC_CANCEL", {Value(deviceName(destination))});
    case KZDeviceType_Cloud:
        return NSLocalizedString("MI_UPLOAD_TO_HUB_CANCEL");
    case KZDeviceType_Mobile:
        return KZLocalizedFormat("MI_UPLOAD_TO_MOBILE_CANCEL", {Value(deviceName(destination))});
    case KZDeviceType_Facebook:
        return KZLocalizedFormat("MI_POPUP_CANCEL_SHARE_TO_FACEBOOK", {Value(deviceName(destination))});
    // No title means no row: appendTransferEntries() skips such a transfer when it adds the cancel
    // rows.
    default:
        return std::nullopt;
    }
}

std::string resumeTitle(const KZDeviceMediaTransferPtr& transfer) {
    // The type is tested bit by bit and the first match wins, so the order matters: a value with
    // both the Cloud and the Local bit gets the hub title. Whatever matches none of the three gets
    // the general copy title with the device's name.
    const unsigned type = static_cast<unsigned>(transfer->destinationDeviceType());
    if (type & KZDeviceType_Cloud) return NSLocalizedString("MI_UPLOAD_TO_HUB_RESUME");
    if (type & KZDeviceType_Facebook) return NSLocalizedString("MI_SHARE_RESUME");
    if (type & KZDeviceType_Local) return NSLocalizedString("MI_DOWNLOAD_RESUME");
    return KZLocalizedFormat("MI_COPY_RESUME", {Value(deviceName(transfer->destinationDevice()))});
}

}  // namespace

// Each table row whose bit is set adds its name. For example, 0x40008 gives "delete",
// "bookmarkAdd" and "bookmarkRemove", because 0x40000 stands in two rows. Bits without a row, such
// as 0x2 and 0x400, add nothing, and a mask of 0 gives an empty set, which allows no action at
// all. "hubReUpload", "pcUpload" and "mobileUpload" have no bit, so a set that needs them must
// name them itself.
KZMediaButtonPopupMenu::Actions KZMediaButtonPopupMenu::allowedActionSetFromBitMask(unsigned mask) {
    static const std::pair<unsigned, const char*> names[] = {
        {0x1, "addToCollection"},   {0x4, "openCollection"},      {0x8, "delete"},         {0x10, "share"},
        {0x20, "unshare"},          {0x100, "zozOzivaz"},         {0x200, "download"},     {0x800, "resume"},
        {0x1000, "resumeTransfer"}, {0x4000, "cancelTransfer"},   {0x8000, "saveToMyCloud"}, {0x10000, "reportPlaybackProblem"},
        {0x20000, "blockUser"},     {0x40000, "bookmarkAdd"},     {0x40000, "bookmarkRemove"}, {0x80000, "rename"},
        {0x100000, "play"},         {0x400000, "removeFromRecent"},
    };
    Actions actions;
    for (const auto& [bit, name] : names)
        if (mask & bit) actions.insert(name);
    return actions;
}

// Used when the caller passes no set. "pcUpload", "mobileUpload", "removeFromRecent" and
// "reportPlaybackProblem" are left out, so those rows appear only for a screen that names them.
const KZMediaButtonPopupMenu::Actions& KZMediaButtonPopupMenu::defaultItemActions() {
    static const Actions actions{"play",       "share",     "unshare",        "saveToMyCloud", "download",     "reDownload",
                                 "resume",     "rename",    "delete",         "resumeTransfer", "zozOzivaz",   "hubReUpload",
                                 "cancelTransfer", "bookmarkAdd", "bookmarkRemove", "blockUser", "addToCollection"};
    return actions;
}

// Apart from "addToCollection" and "openCollection", these names differ from those a mask yields:
// collectionEntries() tests "deleteCollection", which the mask's "delete" does not match.
const KZMediaButtonPopupMenu::Actions& KZMediaButtonPopupMenu::defaultCollectionActions() {
    static const Actions actions{"deleteCollection",   "renameCollection",        "addToCollection",
                                 "openCollection",     "downloadCollection",      "cancelCollectionDownload"};
    return actions;
}

// One shared slot, empty until someone assigns it. The reference is writable, so an assignment
// affects each later initWithMediaItem() call in the process until the slot is emptied again.
KZMediaButtonPopupMenu::ItemFactory& KZMediaButtonPopupMenu::itemMenuFactory() {
    static ItemFactory factory;
    return factory;
}

KZMediaButtonPopupMenu::GroupFactory& KZMediaButtonPopupMenu::groupMenuFactory() {
    static GroupFactory factory;
    return factory;
}

KZMediaButtonPopupMenu::KZMediaButtonPopupMenu(KZMediaItemPtr item, KZMediaItemGroupPtr group, UIViewPtr view)
    : mediaItem_(std::move(item)), mediaItemGroup_(std::move(group)), view_(std::move(view)) {
    // The item wins if both are given, which keeps the rule that at most one of the two is set.
    // The members are read here because the parameters have already been moved from.
    if (mediaItem_) mediaItemGroup_ = nullptr;
    // Read once, at construction: a bookmark changed later does not alter this menu's rows, so a
    // new menu is needed to reflect it.
    bookmarked_ = mediaItem_ && mediaItem_->isBookmarked();
    allowedActions_ = mediaItem_ ? defaultItemActions() : defaultCollectionActions();
}

std::shared_ptr<KZMediaButtonPopupMenu> KZMediaButtonPopupMenu::initWithMediaItem(const KZMediaItemPtr& item, const UIViewPtr& view,
                                                                                   const UIViewControllerPtr& viewController,
                                                                                   const std::vector<KZDevicePtr>& activeDevices,
                                                                                   const std::optional<Actions>& allowedActions) {
    if (!item) return nullptr;
    // A factory takes over completely: its result is returned as it is, even if null, and none of
    // the setup below runs. It receives a definite set, with the default already filled in.
    if (auto& factory = itemMenuFactory())
        return factory(item, view, viewController, activeDevices, allowedActions.value_or(defaultItemActions()));
    auto menu = std::make_shared<KZMediaButtonPopupMenu>(item, nullptr, view);
    menu->viewController_ = viewController;
    menu->activeDevices_ = activeDevices;
    // A given set replaces the default from the constructor and is not merged with it, so an empty
    // set leaves the menu without rows.
    if (allowedActions) menu->allowedActions_ = *allowedActions;
    return menu;
}

std::shared_ptr<KZMediaButtonPopupMenu> KZMediaButtonPopupMenu::initWithMediaItemGroup(const KZMediaItemGroupPtr& group,
                                                                                        const UIViewPtr& view,
                                                                                        const UIViewControllerPtr& viewController,
                                                                                        const std::optional<Actions>& allowedActions) {
    if (!group) return nullptr;
    // The group factory's signature has no allowed set, so allowedActions matters only for menus
    // made below.
    if (auto& factory = groupMenuFactory()) return factory(group, view, viewController);
    auto menu = std::make_shared<KZMediaButtonPopupMenu>(nullptr, group, view);
    menu->viewController_ = viewController;
    if (allowedActions) menu->allowedActions_ = *allowedActions;
    return menu;
}

std::shared_ptr<KZMediaButtonPopupMenu> KZMediaButtonPopupMenu::showMenuWithMediaItem(
    const KZMediaItemPtr& item, const UIViewPtr& view, const UIViewControllerPtr& viewController,
    const std::vector<KZDevicePtr>& activeDevices, std::weak_ptr<KZMediaButtonPopupMenuDelegate> delegate) {
    auto menu = initWithMediaItem(item, view, viewController, activeDevices);
    if (!menu) return nullptr;
    // The delegate must be in place before show(), which can report to it at once when there is
    // nothing to present. The menu is returned in that case too, so a non-null result does not
    // prove that a sheet is open.
    menu->setDelegate(std::move(delegate));
    menu->show();
    return menu;
}

// The item is asked first; a menu with neither entity has no rows, which show() treats as nothing
// to present.
std::vector<Value> KZMediaButtonPopupMenu::presentableActions() const {
    if (mediaItem_) return itemEntries();
    if (mediaItemGroup_) return collectionEntries();
    return {};
}

// The order of the pushes is the order of the rows in the sheet. Each step asks the allowed set
// first, then the rule or state that governs the action.
std::vector<Value> KZMediaButtonPopupMenu::itemEntries() const {
    using Rules = KZMediaActionUtils;
    const auto& item = mediaItem_;
    const Rules::Entities one{item};
    std::vector<Value> entries;

    // When a saved position can be resumed, "play" is titled as playing from the start and sits
    // beside "resume". Both names must be allowed for the pair; a set with "resume" but not "play"
    // gets neither row.
    if (allows("play") && allows("resume") && Rules::canPerformResumePlaybackActionWithMediaItem(item)) {
        entries.push_back(entry(NSLocalizedString("MI_POPUP_PLAY_FROM_START"), "play"));
        entries.push_back(entry(NSLocalizedString("MI_POPUP_RESUME_PLAYING"), "resume"));
    } else if (allows("play")) {
        entries.push_back(entry(NSLocalizedString("MI_POPUP_PLAY"), "play"));
    }
    if (allows("share") && Rules::canPerformShareActionWithItems(one))
        entries.push_back(unanimatedEntry(NSLocalizedString("MI_POPUP_SHARE"), "share"));
    if (allows("download") && Rules::canPerformDownloadActionWithItems(one))
        entries.push_back(entry(KZLocalizedFormat("MI_POPUP_DOWNLOAD_DEVICE", {Value(KZDeviceUIUtils::deviceModelName(false))}), "download"));
    if (allows("zozOzivaz") && Rules::canUploadMediaEntity(item) && hasCloudDevice())
        entries.push_back(entry(NSLocalizedString("MI_UPLOAD_TO_HUB"), "zozOzivaz", firstCloudDevice()));
    if (allows("hubReUpload") && Rules::canReUploadMediaEntity(item, KZVideoQualityUtils::videoQualityTargetForSingleReUpload()) &&
        hasCloudDevice())
        entries.push_back(entry(NSLocalizedString("MI_REUPLOAD_TO_HUB"), "hubReUpload", firstCloudDevice()));
    appendBookmarkEntry(entries);
    if (allows("saveToMyCloud") && Rules::canCopyMediaEntityToMyCloud(item))
        entries.push_back(entry(NSLocalizedString("MI_POPUP_COPY_TO_MY_CLOUD"), "saveToMyCloud"));
    if (allows("addToCollection") && Rules::canAddMediaEntityToCollection(item))
        entries.push_back(unanimatedEntry(NSLocalizedString("SH_ADD_TO_COLLECTION"), "addToCollection"));

    auto manager = KZDeviceManager::deviceManager();
    // Direct copies to computers and mobiles are offered only while a Cloud device is connected,
    // whatever other devices are.
    if (!manager->connectedDevicesWithType(KZDeviceType_Cloud).empty()) {
        const std::pair<const char*, std::pair<unsigned, const char*>> copies[] = {
            {"pcUpload", {KZDeviceType_PC, "MI_UPLOAD_TO_PC"}},
            {"mobileUpload", {KZDeviceType_Mobile, "MI_UPLOAD_TO_MOBILE"}},
        };
        for (const auto& [action, target] : copies) {
            if (!allows(action)) continue;
            for (const auto& device : manager->connectedDevicesWithType(target.first)) {
                // Only an exact type match passes, so a device that the lookup returns for a wider
                // type gets no row here.
                if (device->type() != target.first) continue;
                if (Rules::canPerformTransferActionWithItems(one, device->identifier()))
                    entries.push_back(entry(KZLocalizedFormat(target.second, {Value(device->name())}), action, device));
            }
        }
    }
    appendTransferEntries(entries);
    if (allows("rename") && Rules::canPerformRenameActionWithItem(item))
        entries.push_back(unanimatedEntry(NSLocalizedString("MI_POPUP_RENAME"), "rename"));
    if (allows("unshare") && Rules::canPerformUnshareActionWithItems(one))
        entries.push_back(entry(NSLocalizedString("MI_POPUP_UNSHARE"), "unshare"));
    if (allows("blockUser") && Rules::canBlockSenderForMediaEntity(item))
        entries.push_back(entry(NSLocalizedString("MI_BLOCK_USER"), "blockUser"));
    // deleteAction_ is compared as a whole value, not as a mask. 0x2 needs a collectionGroup_ and
    // its collection rule, and is titled as a removal; 0x400 keeps the ordinary delete rule but is
    // also titled as a removal; any other value, such as the default 0, is a plain delete. With
    // 0x2 and no group set, the row is left out.
    if (allows("delete")) {
        const bool fromCollection = deleteAction_ == KZMediaItemActionMaskDeleteFromCollection;
        const bool allowed = fromCollection ? collectionGroup_ && Rules::canPerformDeleteFromCollectionWithEntities(one, collectionGroup_)
                                            : Rules::canPerformDeleteActionWithItems(one, activeDevices_);
        const bool removes = fromCollection || deleteAction_ == KZMediaItemActionMaskRemoveFromSharing;
        if (allowed) entries.push_back(entry(NSLocalizedString(removes ? "MI_POPUP_REMOVE" : "MI_POPUP_DELETE"), "delete"));
    }
    // Once allowed, this row is always added; the rules choose only its title. Deleting comes
    // first, then removing a bookmark, then a plain removal, so a bookmarked item that can be
    // deleted is titled as a delete.
    if (allows("removeFromRecent")) {
        const char* title = Rules::canPerformDeleteActionWithItems(one, activeDevices_) ? "MI_POPUP_DELETE"
                            : bookmarked_                                           ? "MI_POPUP_BOOKMARK_REMOVE"
                                                                                    : "MI_POPUP_REMOVE";
        entries.push_back(entry(NSLocalizedString(title), "removeFromRecent"));
    }
    if (allows("reportPlaybackProblem")) {
        // The item may have no device, so the pointer is checked before its type is read.
        auto device = item->device();
        if (device && device->type() == KZDeviceType_Cloud)
            entries.push_back(entry(NSLocalizedString("MI_POPUP_REPORT_PLAYBACK_PROBLEM"), "reportPlaybackProblem"));
    }
    return entries;
}

void KZMediaButtonPopupMenu::appendBookmarkEntry(std::vector<Value>& entries) const {
    if (!KZMediaActionUtils::canBookmarkMediaEntity(mediaItem_)) return;
    // In Recent a bookmark that cannot be deleted is removed through the Recent entry.
    const bool removalHidden =
        allows("removeFromRecent") && !KZMediaActionUtils::canPerformDeleteActionWithItems({mediaItem_}, activeDevices_);
    // At most one bookmark row is added. With "removeFromRecent" allowed and an item that cannot
    // be deleted, the removal row is held back, since itemEntries() already gives a bookmarked
    // item that title on its Recent row.
    if (!bookmarked_ && allows("bookmarkAdd"))
        entries.push_back(entry(NSLocalizedString("MI_POPUP_BOOKMARK_ADD"), "bookmarkAdd"));
    else if (allows("bookmarkRemove") && !removalHidden)
        entries.push_back(entry(NSLocalizedString("MI_POPUP_BOOKMARK_REMOVE"), "bookmarkRemove"));
}

// One item can have several transfers, and each gets rows of its own. All the cancel rows come
// before the resume rows, so a paused transfer may appear once in each group.
void KZMediaButtonPopupMenu::appendTransferEntries(std::vector<Value>& entries) const {
    const auto transfers = KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(mediaItem_);
    if (allows("cancelTransfer"))
        for (const auto& transfer : transfers)
            if (auto title = cancelTitle(transfer)) entries.push_back(entry(*title, "cancelTransfer", transfer));
    // Being paused is not enough: the inactive reason must be 1 as well. Other transfers can still
    // have their cancel row, which does not depend on state.
    if (allows("resumeTransfer"))
        for (const auto& transfer : transfers)
            if (transfer->state() == KZDeviceMediaTransferStatePaused && transfer->inactiveReason() == 1)
                entries.push_back(entry(resumeTitle(transfer), "resumeTransfer", transfer));
}

std::vector<Value> KZMediaButtonPopupMenu::collectionEntries() const {
    using Rules = KZMediaActionUtils;
    const auto& group = mediaItemGroup_;
    std::vector<Value> entries;
    if (allows("openCollection")) entries.push_back(entry(NSLocalizedString("MI_OPEN_COLLECTION"), "openCollection"));
    // Download and cancel exclude each other: cancelling is considered only when the download row
    // was not added, and then only while the group is downloading from the cloud.
    if (allows("downloadCollection") && Rules::canPerformDownloadCollectionWithGroups({group}))
        entries.push_back(
            entry(KZLocalizedFormat("MI_POPUP_DOWNLOAD_DEVICE", {Value(KZDeviceUIUtils::deviceModelName(false))}), "downloadCollection"));
    else if (allows("cancelCollectionDownload") && KZMediaEntityUIUtils::isMediaEntityDownloadingFromCloud(group))
        entries.push_back(entry(NSLocalizedString("MI_POPUP_CANCEL_DOWNLOAD"), "cancelCollectionDownload"));
    if (allows("addToCollection") && Rules::canPerformCollectionActionWithItems({group}))
        entries.push_back(unanimatedEntry(NSLocalizedString("SH_ADD_TO_COLLECTION"), "addToCollection"));
    if (allows("renameCollection") && Rules::canPerformRenameCollectionWithGroup(group))
        entries.push_back(entry(NSLocalizedString("SH_RENAME"), "renameCollection"));
    if (allows("deleteCollection") && Rules::canPerformDeleteCollectionWithGroups({group}))
        entries.push_back(entry(NSLocalizedString("MI_POPUP_DELETE"), "deleteCollection"));
    return entries;
}

// A group gets its name and item count. An item gets its title and, below it, whatever size,
// status and remaining time exist, joined by " - ". With the title "Beach", a size shown as "12
// MB", no status and "3 min" remaining, the result is "Beach", a line break, then "12 MB - 3 min";
// with no parts it is just "Beach".
std::string KZMediaButtonPopupMenu::menuTitle() const {
    if (mediaItemGroup_)
        return KZStringWithFormat("%@\n%@", {Value(mediaItemGroup_->name().value_or("")),
                                             Value(KZMediaItemGroupUIUtils::itemCountStringForGroup(mediaItemGroup_))});
    if (!mediaItem_) return {};
    std::vector<std::string> parts;
    if (mediaItem_->assetFileSize() != 0) parts.push_back(KZMediaItemUIUtils::formattedSizeForMediaItem(mediaItem_));
    std::string shortStatus, timeRemaining;
    // Called for the two texts it writes through its pointers; the returned colour is ignored and
    // null is passed for the outputs not needed here.
    KZTransferUIUtils::progressBarColor(nullptr, &shortStatus, nullptr, &timeRemaining, nullptr, mediaItem_);
    for (auto* part : {&shortStatus, &timeRemaining})
        if (!part->empty()) parts.push_back(*part);
    const std::string title = mediaItem_->title().value_or("");
    if (parts.empty()) return title;
    std::string summary;
    // The separator goes before each part except the first, when the summary is still empty.
    for (const auto& part : parts) summary += (summary.empty() ? "" : " - ") + part;
    return KZStringWithFormat("%@\n%@", {Value(title), Value(summary)});
}

// The menu must already be owned by a shared_ptr, because the sheet's delegate is made from
// shared_from_this().
void KZMediaButtonPopupMenu::show() {
    // This runs before the rows are built, and it happens even if no sheet is shown in the end.
    if (mediaItem_ && KZMediaActionUtils::canPerformMarkWatchedActionWithItems({mediaItem_}))
        KZMediaActionUtils::performMarkWatchedAction({mediaItem_});
    auto entries = presentableActions();
    // A second show() while actionSheet_ is still set leaves the first sheet alone. Both cases
    // report a did without an action, so the delegate gets an answer even though no choice will
    // follow.
    if (actionSheet_ || entries.empty()) {
        didPerform(std::nullopt);
        return;
    }
    actionSheet_ = std::make_shared<KZActionSheet>();
    actionSheet_->setDelegate(std::dynamic_pointer_cast<KZActionSheetDelegate>(shared_from_this()));
    actionSheet_->setObjects(std::move(entries));
    // The cancel object is a plain string rather than a dictionary, and that is how
    // actionSheetDidSelectItem() tells it from a row.
    actionSheet_->setCancelObject(Value(NSLocalizedString("SH_CANCEL")));
    actionSheet_->setTitle(menuTitle());
    // An unset or empty rectangle falls back to the view's whole bounds; without a view the empty
    // rectangle is passed on.
    const CGRect rect = CGRectIsEmpty(rectInView_) && view_ ? view_->bounds() : rectInView_;
    actionSheet_->showFromRect(rect, view_);
}

bool KZMediaButtonPopupMenu::isVisible() const { return actionSheet_ && actionSheet_->isVisible(); }

// actionSheet_ is not cleared here but in actionSheetDidSelectItem(); until that is called, show()
// still counts the sheet as open.
void KZMediaButtonPopupMenu::dismiss() {
    if (actionSheet_) actionSheet_->dismissAnimated(true);
}

void KZMediaButtonPopupMenu::actionSheetDidSelectItem(KZActionSheet& sheet, const Value& item) {
    // A late call from a sheet that is no longer the current one is ignored.
    if (&sheet != actionSheet_.get()) return;
    // Holds the menu until this method returns, since the action or a delegate callback may drop
    // the last outside reference.
    auto keep = shared_from_this();
    // Cleared before the action runs, so isVisible() is already false during the flow and show()
    // can open a new sheet.
    actionSheet_ = nullptr;
    // Anything but a dictionary, the cancel string included, becomes an empty action name with an
    // empty object.
    const std::string action = item.isDictionary() ? item[KZActionSheetKey_Action].stringValue() : std::string();
    perform(action, item.isDictionary() ? item["object"] : Value());
}

// Holding the result does not keep the menu alive, so it must be locked and checked before use.
std::weak_ptr<KZMediaButtonPopupMenu> KZMediaButtonPopupMenu::weakSelf() {
    return std::static_pointer_cast<KZMediaButtonPopupMenu>(shared_from_this());
}

void KZMediaButtonPopupMenu::willPerform(const std::string& action) {
    // Set before the delegate is told, so currentAction() already names the action inside the
    // callback.
    currentAction_ = action;
    if (auto delegate = delegate_.lock()) delegate->mediaButtonPopupMenuWillPerformAction(*this, action);
}

void KZMediaButtonPopupMenu::didPerform(const std::optional<std::string>& action) {
    // Cleared before the delegate is told: inside the callback currentAction() is empty and the
    // finished action is known only from the argument. The delegate is held weakly, and one that
    // is gone is skipped.
    currentAction_ = std::nullopt;
    if (auto delegate = delegate_.lock()) delegate->mediaButtonPopupMenuDidPerformAction(*this, action);
}

// Ends an action just as didPerform() does, but always with a name, as only an action that was
// started can be cancelled this way.
void KZMediaButtonPopupMenu::didCancel(const std::string& action) {
    currentAction_ = std::nullopt;
    if (auto delegate = delegate_.lock()) delegate->mediaButtonPopupMenuDidCancelAction(*this, action);
}
