/*
 * Gives a media grid the behaviour of the Collections tab: its starting query, the actions it
 * offers, its empty-content overlays and its ways into the add-to-collection flow. The logic keeps
 * no copy of the level or the connection; it reads both from the grid's selected query descriptor
 * whenever it is asked, so its answers follow the user in and out of collections. A sign-out
 * notification sends the grid back to the top level. The tablet and phone screens at the end add
 * only their bar and title handling.
 */
#include "app/UI/ViewController/ContentTabs/KZCollectionViewController.h"

#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/UI/View/KZNibUtils.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabOverlayOptions.h"
#include "app/UI/ViewController/KZAddToCollectionController.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaButtonPopupMenu.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewControllerUtils.h"
#include "app/UI/ViewController/KZWebViewUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"

KZCollectionViewController::KZCollectionViewController(KZMediaItemsContentCollectionViewController* grid) : grid_(grid) {
    // The logic ends with its screen, which drops it first; the raw pointer never outlives it.
    NSNotificationCenter::defaultCenter().addObserver(this, KZCloudDeviceUserSignedOutFromCloudNotification, Value(),
                                                      [this](const NSNotification&) { userSignedOutFromCloudNotification(); });
}

// The observer's block holds a raw this, so it has to be removed here; a sign-out posted later
// would otherwise call into a destroyed object.
KZCollectionViewController::~KZCollectionViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void KZCollectionViewController::viewDidLoad() {
    // Collections show while the cloud is not connected.
    if (auto section = grid_->currentSection()) section->setAllowOffline(true);
}

// The key is ignored, so every key gets the same query. No group is set, which makes it the top
// level, and the cloud device type set here is what hasConnectedDevices() later checks.
KZMediaItemsQueryDescriptorPtr KZCollectionViewController::defaultQueryDescriptorForKey(const Value&) {
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setDeviceType(KZDeviceType_Cloud);
    descriptor->setQueryType(1);
    return descriptor;
}

ValueDictionary KZCollectionViewController::UIContextInfo() const { return UIContextInfoWithPage(3); }

// Null means the top level, and also that the grid has no descriptor yet; callers treat the two
// alike.
KZMediaItemGroupPtr KZCollectionViewController::openCollection() const {
    auto descriptor = grid_->selectedQueryDescriptor();
    return descriptor ? descriptor->group() : nullptr;
}

bool KZCollectionViewController::hasConnectedDevices() const {
    auto descriptor = grid_->selectedQueryDescriptor();
    return descriptor && KZDeviceUIUtils::areAnyDevicesWithTypeConnected(descriptor->deviceType());
}

// The create bit is added to the options the screen already has. While disconnected the screen is
// left as it came.
void KZCollectionViewController::configureMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewControllerPtr& screen) {
    if (screen && hasConnectedDevices()) screen->setDisplayOptions(screen->displayOptions() | KZMediaItemsDisplayOptionCreateCollection);
}

// Works on the actions the grid offers. With add, delete and upload coming in, the result is
// remove at the connected top level, add and remove inside a connected collection, and none of
// these while disconnected. Adding is only ever taken away here, so it has to be in the input to
// be offered.
unsigned KZCollectionViewController::updateAvailableActions(unsigned actions) const {
    actions &= ~(KZMediaItemActionMaskDelete | KZMediaItemActionMaskUploadToHub);
    const bool connected = hasConnectedDevices();
    if (connected) actions |= KZMediaItemActionMaskDeleteFromCollection;
    if (!connected || !openCollection()) actions &= ~KZMediaItemActionMaskAddToCollection;
    return actions;
}

// At the top level the parent key is left out, not set to null, so a receiver can test for its
// presence.
ValueDictionary KZCollectionViewController::addToCollectionActionOptions() const {
    ValueDictionary options{{KZAddToCollectionOptionKey, Value(KZAddToCollectionOptionAddWithMediaPicker)}};
    if (auto group = openCollection()) options[KZAddToCollectionParentCollectionKey] = Value(group);
    return options;
}

// The value is compared as a whole, not bit by bit: add combined with another bit matches neither
// case. False tells the caller that nothing was done here.
bool KZCollectionViewController::processDisplayOptionsActions(unsigned actions) {
    // shared_from_this() needs a grid that a shared_ptr already owns, so this must not be reached
    // from the grid's constructor.
    auto screen = std::dynamic_pointer_cast<UIViewController>(grid_->shared_from_this());
    if (actions == KZMediaItemActionMaskAddToCollection) {
        showMediaPicker();
        return true;
    }
    if (actions == KZMediaItemsDisplayOptionsCreateCollectionAction) {
        ValueDictionary options{{KZAddToCollectionOptionKey, Value(KZAddToCollectionOptionAddToNewCollection)}};
        if (auto group = openCollection()) options[KZAddToCollectionParentCollectionKey] = Value(group);
        KZBrowsingActionFlows::shared().performCollectionAction(nullptr, CGRectZero, nullptr, screen, options, {}, nullptr);
        return true;
    }
    return false;
}

void KZCollectionViewController::showMediaPicker() {
    auto screen = std::dynamic_pointer_cast<UIViewController>(grid_->shared_from_this());
    KZBrowsingActionFlows::shared().performCollectionAction(nullptr, CGRectZero, nullptr, screen, addToCollectionActionOptions(), {}, nullptr);
}

// The texts and the button depend on the overlay type and, for no content, on whether a collection
// is open. The actions capture this, so the returned options must not be run after the logic is
// gone.
std::optional<ValueDictionary> KZCollectionViewController::configurationOptionsForMediaContentOverlayWithType(int type) {
    using namespace content_tab_overlay;
    const std::string collections = NSLocalizedString("SH_COLLECTIONS");
    ValueDictionary options;
    switch (type) {
        case KZMediaContentOverlayTypeNoContent:
            setImage(options, "icon-status-collections");
            if (openCollection()) {
                setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_NOCONTENT_TITLE_INSIDECOLLECTION"));
                setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("CV_CO_NOCONTENT_ACTION1_INSIDECOLLECTION"));
                setAction(options, [this] { showMediaPicker(); });
            } else {
                setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_NOCONTENT_TITLE_COLLECTIONS"));
                setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("CV_CO_NOCONTENT_ACTION1_COLLECTIONS"));
                setAction(options, [this] {
                    // The home screen is looked up when the button is tapped, not when the options
                    // are built; without one the tap does nothing.
                    if (auto home = grid_->homeViewController())
                        KZWebViewUIUtils::presentModalWebViewControllerWithAddress(
                            KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(kKZLearnCollectionsInfoDictionaryKey), home);
                });
            }
            return options;
        case KZMediaContentOverlayTypeDisconnected:
        case KZMediaContentOverlayTypeSignedOut:
        case KZMediaContentOverlayTypeNoDevices: {
            // The general options come first and the tab's own title and picture are written over
            // them, so whatever else they hold, such as an action, is kept. If there are none, the
            // tab's entries start from an empty dictionary.
            auto base = KZMediaItemsContentCollectionViewControllerUtils::configurationOptionsForMediaContentOverlayWithType(type, *grid_);
            options = base.value_or(ValueDictionary{});
            // Only the title changes in this case; the other two also take the collections
            // picture.
            if (type == KZMediaContentOverlayTypeDisconnected) {
                setText(options, kKZMediaContentOverlayKey_Title, KZLocalizedFormat("CV_CO_DISCONNECTED_TITLE", {Value(collections)}));
            } else if (type == KZMediaContentOverlayTypeSignedOut) {
                setImage(options, "icon-status-collections");
                setText(options, kKZMediaContentOverlayKey_Title, KZLocalizedFormat("CV_CO_SIGNEDOUT_TITLE_COLLECTIONS", {}));
            } else {
                setImage(options, "icon-status-collections");
                setText(options, kKZMediaContentOverlayKey_Title, KZLocalizedFormat("CV_CO_NODEVICES_TITLE", {Value(collections)}));
            }
            return options;
        }
        default: return std::nullopt;
    }
}

// A null group asks for the top level, whichever collection is open.
void KZCollectionViewController::userSignedOutFromCloudNotification() { grid_->queryForMediaObjectsInGroup(nullptr); }

// ---- Screens ----

UIViewPtr KZCollectionViewController_iPad::topBarContentView() {
    return KZNibUtils::topLevelViewFromNib(KZTopBarCollectionViewLayoutName, self());
}

void KZCollectionViewController_iPad::updateUIForGroupChange() {
    KZCollectionScreen::updateUIForGroupChange();
    auto descriptor = selectedQueryDescriptor();
    // The label may be missing, hence the check. It hides while a collection is open and shows at
    // the top level, also when there is no descriptor.
    if (collectionRootTitleLabel) collectionRootTitleLabel->setHidden(descriptor && descriptor->group());
}

void KZCollectionViewController_iPhone::prepareTitle() { setTitle(NSLocalizedString("SH_COLLECTIONS")); }
