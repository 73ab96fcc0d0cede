/*
 * Runs the videos tab: it maps the chosen category to a query descriptor, lets the grid show that
 * query, and adapts overlays, actions and notices to it. The shared state is category_ together
 * with the descriptors the grid keeps per category key; the Devices descriptor also remembers
 * which home device is chosen. A choice in the category chooser comes back through
 * videoCategoryViewControllerDidFinish to updateCurrentCategory, which updates both and then
 * selects the key in the grid. Device connects and drops arrive through deviceStateDidChange and
 * may re-point the Devices descriptor. The iPad and iPhone screens forward their events here and
 * supply the blocks that present and dismiss the chooser, which must be set before
 * showDeviceFilterContent runs.
 */
#include "app/UI/ViewController/ContentTabs/KZVideoViewController.h"

#include <string>
#include <vector>

#include "app/ApplicationSupport/KZOnce.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabOverlayOptions.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaButtonPopupMenu.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewControllerUtils.h"
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsViewController.h"
#include "app/UI/ViewController/KZWebViewUIUtils.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/foundation/ns_timer.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_device.h"

namespace {

// Bits 8 to 15 set; each descriptor built by defaultQueryDescriptorForKey gets this mask, whatever
// its category.
constexpr std::int64_t kAllVideoMediaTypes = 0xFF00;
constexpr std::int64_t kFileLocationCameraRoll = 8, kFileLocationDownloads = 23;
// In seconds, as NSTimer counts.
constexpr double kPrivacyAlertDelay = 1.0;

// A null device counts as not connected, so callers may pass a descriptor's device without
// checking it first.
bool isHomeDeviceConnected(const KZDevicePtr& device) { return device && device->state() == KZDeviceState_Connected; }

// The device the devices' screen names as not answering: the one shown when it is not connected, or else
// the first announced device whose tries to reach it go unanswered.
KZDevicePtr unansweringHomeDevice(const KZDevicePtr& shown) {
    // A shown device that is not connected settles the answer by itself: without a connection
    // error the result is null, and the other devices are not searched.
    if (shown && !isHomeDeviceConnected(shown)) return shown->lastConnectionError() ? shown : nullptr;
    for (const auto& device : KZDeviceManager::deviceManager()->devicesWithType(KZDeviceUIUtils::deviceTypeForHomeNetwork()))
        if (device->lastConnectionError()) return device;
    return nullptr;
}

// Two nulls count as the same choice, while a null and a device differ. Comparing identifiers as
// well as pointers keeps a device the same when another object stands for it.
bool isSameVideoDevice(const KZDevicePtr& a, const KZDevicePtr& b) {
    if (!a || !b) return !a && !b;
    return a == b || a->identifier() == b->identifier();
}

// The group holds no items; it carries just the name property by which it is told apart.
KZMediaItemGroupPtr videoGroupNamed(const std::string& name) {
    return KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {{KZMediaItemGroupPropertyName, Value(name)}});
}

}  // namespace

// ---- Section ----

bool KZVideoCollectionViewSection::isUsingAllVideosAndBookmarksQuery() const {
    // Compares the whole type value rather than testing bits, so a descriptor for one single
    // device type does not match unless its value is equal.
    auto descriptor = queryDescriptor();
    return descriptor && descriptor->deviceType() == KZDeviceUIUtils::deviceTypeForAllVideosAndBookmarks();
}

// Thins out web videos in the combined listing: an item from a web device stays only if it is
// bookmarked. Entities that are not media items, and items without a device, pass through
// untouched. With a cloud item, a bookmarked web item and a plain web item, the first two are kept
// in their order.
std::vector<KZMediaEntityPtr> KZVideoCollectionViewSection::filterResults(const std::vector<KZMediaEntityPtr>& results) {
    if (!isUsingAllVideosAndBookmarksQuery()) return results;
    std::vector<KZMediaEntityPtr> kept;
    kept.reserve(results.size());
    for (const auto& entity : results) {
        auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
        auto device = item ? item->device() : nullptr;
        // The order of the tests matters: an entity that is not a media item has a null device and
        // is accepted by the first test, so item is not null when isBookmarked is reached.
        if (!device || device->type() != KZDeviceType_Web || item->isBookmarked()) kept.push_back(entity);
    }
    return kept;
}

// ---- Logic ----

KZVideoViewController::~KZVideoViewController() {
    // Pending timer callbacks hold a raw pointer to this object, so they must be stopped before it
    // goes away.
    for (const auto& timer : privacyAlertTimers_) timer->invalidate();
}

void KZVideoViewController::videoCategoryViewControllerDidFinish(KZVideoCategoryViewController& chooser) {
    // Holds the chooser for the whole call, since dismissing its popover may drop the last other
    // reference to it.
    auto keep = chooser.shared_from_this();
    // On leaving Devices, a remembered remote device that is null or no longer connected is
    // swapped for the first connected one, or null if there is none. This must come before
    // updateCurrentCategory, which overwrites the category_ tested here.
    if (chooser.category() != KZVideoCategoryDevices && category_ == KZVideoCategoryDevices && !isHomeDeviceConnected(chooser.currentRemoteDevice()))
        chooser.setCurrentRemoteDevice(firstConnectedDevice());
    updateCurrentCategory(chooser.category(), chooser.device());
    // The block is empty until a screen has set up a popover; a choice made without one just
    // changes the category.
    if (dismissPopoverBlock_) dismissPopoverBlock_(std::dynamic_pointer_cast<UIViewController>(keep));
}

// The section starts with a null argument and one web group, the bookmarked videos. Its
// filterResults then drops the web items that are not bookmarked.
std::vector<KZMediaItemsCollectionViewSectionPtr> KZVideoViewController::createCollectionViewSections() {
    auto section = std::make_shared<KZVideoCollectionViewSection>(nullptr);
    section->setGroups(std::vector<KZMediaItemGroupPtr>{videoGroupNamed(KZMediaItemGroupNameBookmarked)}, KZDeviceType_Web);
    return {section};
}

// Builds the starting query for a category key. Type, location and transfer devices come from the
// switch; a category without its own case gets device type 0. The Devices descriptor starts
// without a chosen device, which updateDevice fills in later.
KZMediaItemsQueryDescriptorPtr KZVideoViewController::defaultQueryDescriptorForKey(const Value& key) {
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setMediaType(kAllVideoMediaTypes);
    // Stays 0 except for Camera Roll and Downloads, which share the local device type and are told
    // apart by this location.
    descriptor->setMediaFileLocation(0);
    auto manager = KZDeviceManager::deviceManager();
    // Lists items being transferred to the first device of the given type. When no such device
    // exists, an empty list is set.
    auto transferTo = [&](unsigned type) {
        std::vector<KZDevicePtr> devices;
        if (auto device = manager->firstDeviceWithType(type)) devices.push_back(device);
        descriptor->setIncludeTransferItemsToDevices(devices);
    };
    switch (categoryFromQueryDescriptorKey(key)) {
        case KZVideoCategoryAllVideos: descriptor->setDeviceType(KZDeviceUIUtils::deviceTypeForAllVideosAndBookmarks()); break;
        case KZVideoCategoryCloud:
            descriptor->setDeviceType(KZDeviceType_Cloud);
            transferTo(KZDeviceType_Cloud);
            break;
        case KZVideoCategoryCameraRoll:
            descriptor->setDeviceType(KZDeviceType_Local);
            descriptor->setMediaFileLocation(kFileLocationCameraRoll);
            break;
        case KZVideoCategoryDownloads:
            descriptor->setDeviceType(KZDeviceType_Local);
            descriptor->setMediaFileLocation(kFileLocationDownloads);
            transferTo(KZDeviceType_Local);
            break;
        case KZVideoCategoryDevices: descriptor->setDeviceType(KZDeviceUIUtils::deviceTypeForHomeNetwork()); break;
        default: descriptor->setDeviceType(0); break;
    }
    // What others shared with the user is not listed with the user's own videos.
    if (descriptor->deviceType() & KZDeviceType_Cloud)
        descriptor->setPredicates(KZMediaPropertyPredicates{
            // The condition above is a bit test, so these predicates also go onto a wider type
            // mask that contains the cloud bit, not just onto the Cloud category.
            KZMediaPropertyPredicate::predicateWithValue(Value(4LL), KZMediaItemPropertyShareState, KZMediaPredicateComparisonTypeNotEqualTo),
            KZMediaPropertyPredicate::predicateWithValue(Value(6LL), KZMediaItemPropertyShareState, KZMediaPredicateComparisonTypeNotEqualTo)});
    return descriptor;
}

// Derives the context from the selected query rather than from category_. Camera Roll and
// Downloads both query the local type and so report the same pair, 2 and 2. A missing descriptor
// counts as type 0.
ValueDictionary KZVideoViewController::UIContextInfo() const {
    auto descriptor = grid_->selectedQueryDescriptor();
    const unsigned type = descriptor ? descriptor->deviceType() : 0;
    if (type == KZDeviceUIUtils::deviceTypeForAllVideosAndBookmarks()) return UIContextInfoWithPage(2, 1);
    if (type == KZDeviceType_Local) return UIContextInfoWithPage(2, 2);
    if (type == KZDeviceType_Cloud) return UIContextInfoWithPage(2, 3);
    if (type == KZDeviceUIUtils::deviceTypeForHomeNetwork()) return UIContextInfoWithPage(2, 4);
    return UIContextInfoWithPage(2);
}

// Collects the icon, texts and button action for an empty grid. A combination that sets nothing,
// such as the no-devices overlay in All Videos, returns nullopt instead of an empty dictionary.
// The sign-in state is read once at the start, so text and action agree with each other.
std::optional<ValueDictionary> KZVideoViewController::configurationOptionsForMediaContentOverlayWithType(int type) {
    using namespace content_tab_overlay;
    const bool signedIn = KZDeviceUIUtils::isUserSignedInToCloud();
    // The home controller is looked up when the button is tapped, not when the overlay is built,
    // and the tap does nothing if there is none by then.
    auto signIn = [this] {
        if (auto home = grid_->homeViewController()) home->showCloudAuthenticationView();
    };
    // Returns an action for later: the inner lambda keeps the key pointer, so the key must outlive
    // the overlay, as the constants passed below do.
    auto webPage = [this](const char* infoKey) {
        return [this, infoKey] {
            if (auto home = grid_->homeViewController())
                KZWebViewUIUtils::presentModalWebViewControllerWithAddress(KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(infoKey), home);
        };
    };
    auto descriptor = grid_->selectedQueryDescriptor();
    auto device = descriptor ? descriptor->device() : nullptr;
    ValueDictionary options;
    if (type == KZMediaContentOverlayTypeNoContent) {
        switch (category_) {
            case KZVideoCategoryAllVideos:
                setImage(options, "icon-status-video");
                setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_NOCONTENT_TITLE_ALLVIDEOS"));
                // Signed-in users get the title alone, without message or button.
                if (!signedIn) {
                    setText(options, kKZMediaContentOverlayKey_Message, NSLocalizedString("CV_CO_SIGNEDOUT_MESSAGE_ALLVIDEOS"));
                    setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("SH_SIGNIN"));
                    setAction(options, signIn);
                }
                break;
            case KZVideoCategoryCloud:
                setImage(options, "icon-status-cloud");
                setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_NOCONTENT_TITLE_CLOUD"));
                break;
            case KZVideoCategoryCameraRoll: {
                setImage(options, "icon-status-cameraroll");
                auto importer = KZAssetsLibraryImporter::sharedImporter();
                // A missing importer is handled like refused access: the overlay then explains the
                // access setting instead of offering the camera.
                if (importer && importer->accessGranted()) {
                    setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_NOCONTENT_TITLE_CAMERAROLL"));
                    setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("CV_CO_NOCONTENT_ACTION1_CAMERAROLL"));
                    setAction(options, [this] {
                        if (auto home = grid_->homeViewController()) home->showCameraViewController();
                    });
                } else {
                    // The comparison is by number, not by character: "5.1" gives a negative
                    // result, while "10.0" ranks above "6.0", although as plain text it would sort
                    // before it.
                    const bool beforeSix = NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "6.0") < 0;
                    setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_NOCONTENT_TITLE_CAMERAROLL_NOACCESS"));
                    setText(options, kKZMediaContentOverlayKey_Message,
                            NSLocalizedString(beforeSix ? "CV_CO_NOCONTENT_TITLE_CAMERAROLL_NOACCESS<iOS6"
                                                        : "CV_CO_NOCONTENT_TITLE_CAMERAROLL_NOACCESS>=iOS6"));
                }
                break;
            }
            case KZVideoCategoryDownloads:
                setImage(options, "icon-status-download");
                setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_NOCONTENT_TITLE_DOWNLOADS"));
                if (signedIn) {
                    setText(options, kKZMediaContentOverlayKey_Message, NSLocalizedString("CV_CO_NOCONTENT_MESSAGE_DOWNLOADS"));
                    setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("CV_CO_NOCONTENT_ACTION1_DOWNLOADS"));
                    setAction(options, webPage(kKZLearnDownloadInfoDictionaryKey));
                } else {
                    setText(options, kKZMediaContentOverlayKey_Message, NSLocalizedString("CV_CO_SIGNEDOUT_MESSAGE_DOWNLOADS"));
                    setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("SH_SIGNIN"));
                    setAction(options, signIn);
                }
                break;
            case KZVideoCategoryDevices:
                setImage(options, "icon-status-homenetwork");
                // Checked before the ordinary empty texts, because a failed listing says nothing
                // about what the device holds. The break below leaves this overlay with a title
                // and message but no button.
                if (isHomeDeviceConnected(device) && device->lastRefreshError()) {
                    // Nothing listed because the device's listing failed, not because it holds no videos.
                    setText(options, kKZMediaContentOverlayKey_Title,
                            KZLocalizedFormat("CV_CO_LISTINGFAILED_TITLE_HOMENETWORK_DEVICE", {Value(device->name())}));
                    setText(options, kKZMediaContentOverlayKey_Message, NSLocalizedString("CV_CO_LISTINGFAILED_MESSAGE_HOMENETWORK_DEVICE"));
                    break;
                }
                setText(options, kKZMediaContentOverlayKey_Title,
                        isHomeDeviceConnected(device) ? KZLocalizedFormat("CV_CO_NOCONTENT_TITLE_HOMENETWORK_DEVICE", {Value(device->name())})
                                            : NSLocalizedString("CV_CO_NOCONTENT_TITLE_HOMENETWORK"));
                setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("CV_CO_NOCONTENT_ACTION1_HOMENETWORK"));
                setAction(options, webPage(kKZLearnDeviceSharingInfoDictionaryKey));
                break;
            default: break;
        }
    } else if (type == KZMediaContentOverlayTypeNoDevices) {
        if (category_ == KZVideoCategoryDevices) {
            setImage(options, "icon-status-homenetwork");
            if (signedIn) {
                // The order of these three cases decides the text. A shown device that is
                // disconnected with a connection error gets the no-answer text; the same device
                // without an error gets the title with its name and no message; with no device
                // shown and none in error, the general text is used.
                if (auto unanswering = unansweringHomeDevice(device)) {
                    setText(options, kKZMediaContentOverlayKey_Title,
                            KZLocalizedFormat("CV_CO_NOANSWER_TITLE_HOMENETWORK_DEVICE", {Value(unanswering->name())}));
                    setText(options, kKZMediaContentOverlayKey_Message, NSLocalizedString("CV_CO_NOANSWER_MESSAGE_HOMENETWORK_DEVICE"));
                } else if (device && !isHomeDeviceConnected(device)) {
                    setText(options, kKZMediaContentOverlayKey_Title, KZLocalizedFormat("CV_CO_NODEVICES_TITLE_HOMENETWORK_DEVICE", {Value(device->name())}));
                } else {
                    setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_NODEVICES_TITLE_HOMENETWORK"));
                    setText(options, kKZMediaContentOverlayKey_Message, NSLocalizedString("CV_CO_NODEVICES_MESSAGE_HOMENETWORK"));
                }
                setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("CV_CO_NOCONTENT_ACTION1_HOMENETWORK"));
                setAction(options, webPage(kKZLearnDeviceSharingInfoDictionaryKey));
            } else {
                setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_SIGNEDOUT_TITLE_HOMENETWORK"));
                setText(options, kKZMediaContentOverlayKey_Message, NSLocalizedString("CV_CO_NODEVICES_MESSAGE_HOMENETWORK"));
                setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("SH_SIGNIN"));
                setAction(options, signIn);
            }
        } else if (category_ == KZVideoCategoryCloud) {
            // The cloud category starts from the shared overlay and replaces its icon. If the
            // shared code offers no overlay, none is shown here either.
            auto base = KZMediaItemsContentCollectionViewControllerUtils::configurationOptionsForMediaContentOverlayWithType(type, *grid_);
            if (!base) return std::nullopt;
            options = *base;
            setImage(options, "icon-status-cloud");
        }
    }
    if (options.empty()) return std::nullopt;
    return options;
}

// Clears the one channels bit and leaves the other display options as the screen had them.
void KZVideoViewController::configureMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewControllerPtr& screen) {
    if (screen) screen->setDisplayOptions(screen->displayOptions() & ~static_cast<unsigned>(KZMediaItemsDisplayOptionChannels));
}

// Refreshes the title button, if there is one, and then handles the privacy notice. The part after
// the early return is reached just for a chosen computer or mobile device in the Devices category.
// The device identifier in the token makes the notice count per device rather than once for all.
void KZVideoViewController::updateUIForSelectedDeviceTypeChange(const UIButtonPtr& button) {
    auto descriptor = grid_->selectedQueryDescriptor();
    auto device = descriptor ? descriptor->device() : nullptr;
    if (button) button->setTitle(KZVideoCategoryViewController::titleForCategory(category_, device).value_or(""), UIControlStateNormal);
    if (category_ != KZVideoCategoryDevices || !device || !(device->type() & (KZDeviceType_PC | KZDeviceType_Mobile))) return;
    // The notice tells about the videos on this screen: a device chosen while another screen shows (one
    // that connected again meanwhile) waits for the screen, and the notice is spent only once it showed.
    const std::string token = "privacyAlertDispayedForDevice_" + device->identifier();
    auto once = KZOnce::sharedInstance();
    if (isShowing() && (!once->isExecuted(token) || once->isForced(token))) {
        // Timers that have fired or been stopped are dropped first, so the list does not grow with
        // each device change.
        std::erase_if(privacyAlertTimers_, [](const std::shared_ptr<NSTimer>& timer) { return !timer->isValid(); });
        privacyAlertTimers_.push_back(NSTimer::scheduledTimerWithTimeInterval(kPrivacyAlertDelay, false, [this, device, token](NSTimer&) {
            // Checked again because the user may have left the screen during the one-second delay.
            // In that case the token is not used up, and a later selection change can schedule the
            // notice again.
            if (isShowing()) KZOnce::sharedInstance()->executeBlock([device] { displayPrivacyAlertForDevice(device); }, token);
        }));
    }
    // Runs whether or not a notice was scheduled above.
    if (auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice()))
        cloud->executeUserDrivenCloudConnectIfNeeded();
}

bool KZVideoViewController::isShowing() const {
    // isViewLoaded is asked before view(), because UIKit creates a view on first access and a mere
    // check should not cause that.
    return grid_ && grid_->parentViewController() && grid_->isViewLoaded() && grid_->view()->window();
}

void KZVideoViewController::displayPrivacyAlertForDevice(const KZDevicePtr& device) {
    if (!device) return;
    std::string titleKey, messageKey;
    if (device->type() & KZDeviceType_Mobile) {
        titleKey = "PRIVACY_ALERT_TITLE_MOBILE";
        messageKey = "PRIVACY_ALERT_MESSAGE_MOBILE";
    } else if (device->type() & KZDeviceType_PC) {
        titleKey = "PRIVACY_ALERT_TITLE_PC";
        messageKey = "PRIVACY_ALERT_MESSAGE_PC";
    } else {
        return;
    }
    auto& bundle = NSBundle::mainBundle();
    const std::string title = bundle.localizedStringForKey(titleKey), message = bundle.localizedStringForKey(messageKey);
    // NSBundle hands back the key itself when a string has no translation, so a result equal to
    // its key means there is no text to show. The alert is skipped unless both title and message
    // are found.
    if (title.empty() || title == titleKey || message.empty() || message == messageKey) return;
    auto alert = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                               std::vector<std::string>{});
    alert->show();
}

// Only removes actions, never adds any. The types are compared as whole values, so a combined type
// that equals none of those listed keeps its actions unchanged, as does a missing descriptor.
unsigned KZVideoViewController::updateAvailableActions(unsigned actions) const {
    auto descriptor = grid_->selectedQueryDescriptor();
    if (!descriptor) return actions;
    const unsigned type = descriptor->deviceType();
    if (type == KZDeviceType_Local) return actions & ~KZMediaItemActionMaskDownload;
    if (type == KZDeviceType_Web) return actions & ~(KZMediaItemActionMaskAddToCollection | KZMediaItemActionMaskUploadToHub | KZMediaItemActionMaskDownload);
    if (type == KZDeviceType_Cloud) return actions & ~KZMediaItemActionMaskUploadToHub;
    if (type == KZDeviceUIUtils::deviceTypeForHomeNetwork()) {
        // Query type 1 is what updateDevice sets for devices that list folders first; once a group
        // is open, this restriction no longer applies.
        actions &= ~KZMediaItemActionMaskDelete;
        // A computer's top level lists folders, which cannot go into a collection.
        if (descriptor->queryType() == 1 && !descriptor->group()) actions &= ~KZMediaItemActionMaskAddToCollection;
    }
    return actions;
}

void KZVideoViewController::showDeviceFilterContent() {
    auto chooser = newVideoCategoryViewController();
    // The new chooser goes straight to the block; without a block it is released again and nothing
    // appears.
    if (presentPopoverBlock_) presentPopoverBlock_(chooser);
}

KZMediaItemsQueryDescriptorPtr KZVideoViewController::devicesDescriptor() const {
    return grid_->queryDescriptorForKey(queryDescriptorKeyFromCategory(KZVideoCategoryDevices));
}

// Keeps the Devices choice in step with devices coming and going. The chooser may be null, as on
// iPhone, where no lasting button bar needs updating. Devices outside the home network are
// ignored.
void KZVideoViewController::deviceStateDidChange(const KZDevicePtr& device, const KZVideoCategoryViewControllerPtr& chooser) {
    if (!device || !(device->type() & KZDeviceUIUtils::deviceTypeForHomeNetwork())) return;
    auto devices = devicesDescriptor();
    if (!devices) return;
    if (device->state() == KZDeviceState_Connected) {
        // A newcomer does not displace the current choice: if A is chosen and B connects, the
        // chooser is set back to A and the descriptor stays as it is.
        if (devices->device()) {
            if (chooser) chooser->setCurrentRemoteDevice(devices->device());
            return;
        }
        if (chooser) chooser->setCurrentRemoteDevice(device);
        updateDevice(device, devices);
        // The descriptor is updated in any category, but the grid is told only when Devices is on
        // screen, so other lists are not disturbed.
        if (category_ == KZVideoCategoryDevices) grid_->updateSelectedQueryDescriptorForKey(queryDescriptorKeyFromCategory(KZVideoCategoryDevices));
        return;
    }
    // The chosen device dropped out. With All Videos on screen and a chooser present, the choice
    // moves quietly to the first device still connected. With Devices on screen the replacement
    // stays null, so the list does not jump to another device; the cleared choice lets the next
    // device that connects be taken up above.
    if (isSameVideoDevice(device, devices->device())) {
        KZDevicePtr replacement;
        if (chooser && category_ != KZVideoCategoryDevices) {
            replacement = firstConnectedDevice();
            chooser->setCurrentRemoteDevice(replacement);
        }
        updateDevice(replacement, devices);
    } else if (chooser) {
        chooser->setCurrentRemoteDevice(devices->device());
    }
}

// Fills a fresh chooser with the current state. Its device is that of the selected query, while
// its remote device comes from the Devices descriptor, even when another category shows, or else
// is the first one connected.
KZVideoCategoryViewControllerPtr KZVideoViewController::newVideoCategoryViewController() {
    auto chooser = KZVideoCategoryViewController::videoCategoryViewController();
    // shared_from_this requires that this controller is already owned by a shared_ptr.
    chooser->setDelegate(std::dynamic_pointer_cast<KZVideoViewController>(shared_from_this()));
    chooser->setCategory(category_);
    auto selected = grid_->selectedQueryDescriptor();
    chooser->setDevice(selected ? selected->device() : nullptr);
    auto devices = devicesDescriptor();
    auto remote = devices ? devices->device() : nullptr;
    chooser->setCurrentRemoteDevice(remote ? remote : firstConnectedDevice());
    return chooser;
}

// Applies the initial filter. Missing options, a missing key or an unknown value leave the
// category as it is.
void KZVideoViewController::setOptions(const std::optional<ValueDictionary>& options) {
    if (!options) return;
    auto found = options->find(kOptionKey_InitialDeviceFilter);
    if (found == options->end()) return;
    const std::string value = found->second.stringValue();
    int category;
    if (value == kOptionValue_InitialDeviceFilter_AllVideos) category = KZVideoCategoryAllVideos;
    else if (value == kOptionValue_InitialDeviceFilter_Devices) category = KZVideoCategoryDevices;
    else return;
    // Once the view is loaded the change goes through the grid, passing the descriptor's own
    // device so that the device choice is kept. Before that, storing the category is enough.
    if (grid_->isViewLoaded()) {
        auto descriptor = grid_->queryDescriptorForKey(queryDescriptorKeyFromCategory(category));
        updateCurrentCategory(category, descriptor ? descriptor->device() : nullptr);
    } else {
        category_ = category;
    }
}

void KZVideoViewController::ifViewFirstAppeared(const std::function<void()>& callback) {
    // Both screens share this token; the iPad passes an empty callback, so there the first
    // appearance is merely recorded.
    KZOnce::sharedInstance()->executeBlock(callback, "videosTabDisplayed");
}

void KZVideoViewController::updateCurrentCategory(int category, const KZDevicePtr& device) {
    const Value key = queryDescriptorKeyFromCategory(category);
    auto descriptor = grid_->queryDescriptorForKey(key);
    // Choosing what is already shown must not reload the grid. On Devices with A, choosing A again
    // returns here, while choosing B goes on and re-points the descriptor.
    if (category == category_ && descriptor && isSameVideoDevice(device, descriptor->device())) return;
    // Category and device are stored before the grid selects the key, since the title and overlay
    // code read them.
    category_ = category;
    if (category == KZVideoCategoryDevices) updateDevice(device, descriptor);
    grid_->updateSelectedQueryDescriptorForKey(key);
}

KZDevicePtr KZVideoViewController::firstConnectedDevice() {
    auto devices = KZDeviceManager::deviceManager()->connectedDevicesWithType(KZDeviceUIUtils::deviceTypeForHomeNetwork());
    return devices.empty() ? nullptr : devices.front();
}

// Changes the descriptor in place, and resets the query type along with the device: going from a
// computer to a phone turns 1 back into 0, and so does clearing the device.
void KZVideoViewController::updateDevice(const KZDevicePtr& device, const KZMediaItemsQueryDescriptorPtr& descriptor) {
    if (!descriptor) return;
    descriptor->setDevice(device);
    // Computers and the storage drive list folders first.
    descriptor->setQueryType(device && (device->type() & (KZDeviceType_PC | KZDeviceType_Ruzizo)) ? 1 : 0);
}

// ---- Screens ----

KZVideoCategoryButtonBarViewControllerPtr KZVideoViewController_iPad::videoCategoryButtonBarViewController() const {
    // Null while the top bar holds some other controller; callers pass that on or test for it.
    return std::dynamic_pointer_cast<KZVideoCategoryButtonBarViewController>(topBarNavigationViewController());
}

void KZVideoViewController_iPad::touchedDeviceFilterButton(const UIViewPtr& sender) {
    // The blocks are stored in a member of this screen, so a strong reference in them would form a
    // cycle and keep the screen alive.
    std::weak_ptr<KZVideoViewController_iPad> weak = std::dynamic_pointer_cast<KZVideoViewController_iPad>(shared_from_this());
    videoViewController_->setPresentPopoverBlock([weak, sender](const UIViewControllerPtr& chooser) {
        if (auto self = weak.lock()) self->presentPopoverFromView(sender, chooser);
    });
    videoViewController_->setDismissPopoverBlock([weak](const UIViewControllerPtr&) {
        if (auto self = weak.lock()) self->dismissPopover();
    });
    videoViewController_->showDeviceFilterContent();
}

void KZVideoViewController_iPad::viewDidAppear(bool animated) {
    videoViewController_->ifViewFirstAppeared([] {});
    KZVideoScreen::viewDidAppear(animated);
}

void KZVideoViewController_iPad::deviceControllerDeviceStateDidChange(KZDeviceNotificationController& controller, const KZDevicePtr& device) {
    // The base class handles the change first, then the choice of device and the button bar
    // follow.
    KZVideoScreen::deviceControllerDeviceStateDidChange(controller, device);
    videoViewController_->deviceStateDidChange(device, videoCategoryButtonBarViewController());
}

void KZVideoViewController_iPad::updateUIForSelectedDeviceTypeChange() {
    KZVideoScreen::updateUIForSelectedDeviceTypeChange();
    // No title button is passed, so this call is left with the privacy notice and the cloud
    // connect.
    videoViewController_->updateUIForSelectedDeviceTypeChange(nullptr);
}

void KZVideoViewController_iPad::updateUIForChomeCastViewHidden(bool hidden) {
    KZVideoScreen::updateUIForChomeCastViewHidden(hidden);
    if (auto bar = videoCategoryButtonBarViewController()) bar->invalidateLayout();
}

void KZVideoViewController_iPad::layoutSubviewsForOrientationChange() {
    KZVideoScreen::layoutSubviewsForOrientationChange();
    // A new button bar for the new orientation; only while the top bar is the home's.
    if (!parentViewController()) return;
    // Hiding and showing again is what replaces the bar; both calls are needed, in this order.
    showTopBarContentView(false);
    showTopBarContentView(true);
}

void KZVideoViewController_iPhone::titleBtnPressed(const UIViewPtr& sender) {
    // titleBtn may still be null when the first appearance triggers the press, and the popover
    // needs a view to point at.
    if (!sender) return;
    std::weak_ptr<KZVideoViewController_iPhone> weak = std::dynamic_pointer_cast<KZVideoViewController_iPhone>(shared_from_this());
    // The popover has two heights: none or one connected device gives 242, two or more give 264.
    const double height = KZVideoCategoryTableViewController::connectedDevices().size() < 2 ? 242 : 264;
    videoViewController_->setPresentPopoverBlock([weak, sender, height](const UIViewControllerPtr& chooser) {
        if (auto self = weak.lock()) presentPopoverWithViewController(self, chooser, sender->bounds(), sender, CGSizeMake(230, height), true);
    });
    videoViewController_->setDismissPopoverBlock([weak](const UIViewControllerPtr& chooser) {
        if (auto self = weak.lock()) removePopoverContainingViewController(self, chooser, true);
    });
    videoViewController_->showDeviceFilterContent();
    // The highlight stays until popoverRemoved clears it.
    if (titleBtn) titleBtn->setSelected(true);
}

void KZVideoViewController_iPhone::viewDidAppear(bool animated) {
    std::weak_ptr<KZVideoViewController_iPhone> weak = std::dynamic_pointer_cast<KZVideoViewController_iPhone>(shared_from_this());
    // The view joins the window before the home has given the screen its top bar, so the title button
    // is pressed once this pass is over.
    videoViewController_->ifViewFirstAppeared([weak] {
        // By the time this runs the screen may be gone or have left its parent, hence the weak
        // reference and the parent check.
        DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock(); self && self->parentViewController()) self->titleBtnPressed(self->titleBtn);
        });
    });
    KZVideoScreen::viewDidAppear(animated);
}

void KZVideoViewController_iPhone::deviceControllerDeviceStateDidChange(KZDeviceNotificationController& controller, const KZDevicePtr& device) {
    KZVideoScreen::deviceControllerDeviceStateDidChange(controller, device);
    videoViewController_->deviceStateDidChange(device, nullptr);
}

void KZVideoViewController_iPhone::updateUIForSelectedDeviceTypeChange() {
    KZVideoScreen::updateUIForSelectedDeviceTypeChange();
    videoViewController_->updateUIForSelectedDeviceTypeChange(titleBtn);
    updateTitleBtnWithTitleChange();
}

void KZVideoViewController_iPhone::popoverRemoved() {
    KZVideoScreen::popoverRemoved();
    // Undoes the highlight from titleBtnPressed whenever the popover goes away, whether or not a
    // category was chosen.
    if (titleBtn) titleBtn->setSelected(false);
}
