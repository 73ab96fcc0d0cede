#include "app/UI/Player/KZMediaPlayerErrorController.h"

#include <algorithm>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudErrorHelper.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"

namespace {

constexpr const char* kDefaultTitle = "MP_PLAYBACK_ERROR_TITLE";
constexpr const char* kDefaultMessage = "MP_UNAVAILABLE_VIDEO_ERROR";

std::string errorDescription(const NSError& error, const std::string& fallbackKey) {
    auto it = error.userInfo().find(NSLocalizedDescriptionKey);
    return it != error.userInfo().end() && it->second.isString() && !it->second.stringValue().empty()
               ? it->second.stringValue()
               : NSLocalizedString(fallbackKey);
}

bool isUploadingToCloud(const KZMediaItemPtr& item) {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    return item && cloud && KZMediaItemUIUtils::doesMediaItemHaveActiveTransfersToDevice(item, cloud);
}

bool isFacebookItem(const KZMediaItemPtr& item) { return item && (item->deviceTypeMask() & KZDeviceType_Facebook); }

// The page an "open" button shows: a Facebook item's share URL when it has one, else the asset URL.
NSURL pageURLForMediaItem(const KZMediaItemPtr& item) {
    if (!item) return {};
    if (isFacebookItem(item)) {
        const Value share = item->valueForProperty(KZMediaItemPropertyShareURL);
        if (share.isURL()) return *share.asURL();
        if (share.isString() && !share.stringValue().empty()) return NSURL::URLWithString(share.stringValue());
    }
    return item->assetURL();
}

// Only web pages leave the app: a page URL of any other scheme could start whatever owns that scheme.
bool isWebURL(const NSURL& url) {
    const std::string scheme = lowercaseASCIIString(url.scheme());
    return !url.host().empty() && (scheme == "http" || scheme == "https");
}

}  // namespace

std::shared_ptr<KZMediaPlayerErrorController> KZMediaPlayerErrorController::sharedInstance() {
    static auto controller = std::make_shared<KZMediaPlayerErrorController>();
    return controller;
}

KZMediaPlayerErrorAlertContent KZMediaPlayerErrorController::alertContentForError(const NSErrorPtr& error,
                                                                                 const KZMediaItemPtr& item) {
    KZMediaPlayerErrorAlertContent content{kDefaultTitle, NSLocalizedString(kDefaultMessage), ""};
    if (!error) return content;
    const std::string& domain = error->domain();
    const long code = error->code();
    auto set = [&](const std::string& title, const std::string& message, const std::string& action = "") {
        content = {title, message, action};
    };
    const bool canUpload = item && KZMediaActionUtils::canUploadMediaEntity(item);
    // The embedded player's other codes go on down the rows like any other error.
    if (domain == "com.youtube" && (code == 101 || code == 150)) {
        content.actionButton = "MP_WATCH_YT";
    } else if (domain == KZChromeCastErrorDomain) {
        if (code == -3) {
            set("MP_NONCASTABLE_TITLE", NSLocalizedString("MP_NONCASTABLE_MESSAGE_LOCAL"));
        } else if (code == -1) {
            auto it = error->userInfo().find("deviceName");
            const std::string name = it != error->userInfo().end() && it->second.isString() ? it->second.stringValue() : "";
            set("MP_NONCASTABLE_TITLE", KZLocalizedFormat("CHROMECAST_LOAD_ERROR_MESSAGE", {Value(name)}));
        } else if (code == -2 || code == -4) {
            if (canUpload)
                set("MP_UPLOAD_REQUIRED_TITLE",
                    NSLocalizedString(code == -4 ? "MP_UPLOAD_REQUIRED_CHROMECAST_ROTATED_ERROR" : "MP_UPLOAD_REQUIRED_CHROMECAST_FORMAT_ERROR"),
                    "SH_UPLOAD");
            else if (isUploadingToCloud(item))
                set("MP_UPLOAD_REQUIRED_TITLE", NSLocalizedString("MP_UPLOADING_CHROMECAST_MESSAGE"));
            else
                set("MP_NONCASTABLE_TITLE", NSLocalizedString("MP_NONCASTABLE_MESSAGE"));
        } else if (code == -5) {
            set("MI_EXPORT_FAILED_TITLE", errorDescription(*error, "MI_EXPORT_FAILED_MESSAGE"));
        } else if (code == -6) {
            set("MI_EXPORT_NO_STORAGE_TITLE", errorDescription(*error, "MI_EXPORT_FAILED_MESSAGE"));
        } else {
            set("MP_NONCASTABLE_TITLE", NSLocalizedString("MP_NONCASTABLE_MESSAGE"));
        }
    } else if (domain == KZMediaPlayerControllerErrorDomain && code == KZMediaPlayerControllerErrorItemRemoved) {
        // The item's record is gone with it: the text names no title.
        set("MP_VIDEO_REMOVED_TITLE", NSLocalizedString("MP_VIDEO_REMOVED_MESSAGE"));
    } else if (domain == KZMediaPlayerControllerErrorDomain && code == KZMediaPlayerControllerErrorUnknownContent) {
        if (canUpload) set("MP_UPLOAD_REQUIRED_TITLE", NSLocalizedString("MP_UPLOAD_REQUIRED_ERROR"), "SH_UPLOAD");
        else if (isUploadingToCloud(item)) set("MP_UPLOAD_REQUIRED_TITLE", NSLocalizedString("MP_UPLOADING_MESSAGE"));
        else set(kDefaultTitle, NSLocalizedString("MP_INVALID_FORMAT_ERROR"));
    } else if (item && (item->deviceTypeMask() & KZDeviceType_Cloud) && KZCloudErrorHelper::isServiceUnreachableError(error)) {
        set("CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE", NSLocalizedString("CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE"));
    } else if (code == 404 || code == 503) {
        set("MP_OPTIMIZING_VIDEO_TITLE", NSLocalizedString("MP_OPTIMIZING_VIDEO_ERROR"));
    } else if (code == 413) {
        set("MP_PC_UPDATE_REQUIRED_TITLE", NSLocalizedString("MP_PC_UPDATE_REQUIRED_ERROR"));
    } else if (code == 414) {
        set("MP_DOWNLOAD_REQUIRED_TITLE", NSLocalizedString("MP_DOWNLOAD_REQUIRED_ERROR"),
            item && KZMediaActionUtils::canDownloadMediaEntity(item) ? "SH_DOWNLOAD" : "");
    } else if (code == 500) {
        set(kDefaultTitle, NSLocalizedString("MP_INTERNAL_SERVER_ERROR"));
    } else if (domain == KZMediaAPIClientErrorDomain) {
        set("MP_INADEQUATE_CONNECTION_TITLE", NSLocalizedString("MP_INADEQUATE_CONNECTION_VIDEO_ERROR"));
    } else if (item && (item->deviceTypeMask() & KZDeviceType_Web)) {
        set("MP_UNPLAYABLE_PUBLIC_VIDEO_TITLE", NSLocalizedString("MP_UNPLAYABLE_PUBLIC_VIDEO_ERROR"), "MP_OPEN_ON_WEB");
    } else if (isFacebookItem(item)) {
        auto manager = KZDeviceManager::deviceManager();
        auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(manager->cloudDevice());
        auto facebook = std::dynamic_pointer_cast<KZFacebookDevice>(manager->facebookDevice());
        const bool cloudAsset = cloud && cloud->isCloudAssetURL(item->assetURL());
        const bool downloadable = facebook && facebook->isFacebookMediaItemDownloadable(item);
        if (!cloudAsset && !downloadable)
            set("MP_UNPLAYABLE_PUBLIC_VIDEO_TITLE", NSLocalizedString("MP_UNPLAYABLE_PUBLIC_VIDEO_ERROR"), "MP_OPEN_ON_WEB");
    }
    // Open buttons only for pages the browser can show.
    if ((content.actionButton == "MP_WATCH_YT" || content.actionButton == "MP_OPEN_ON_WEB") && !isWebURL(pageURLForMediaItem(item)))
        content.actionButton.clear();
    return content;
}

UIAlertViewPtr KZMediaPlayerErrorController::showError(const NSErrorPtr& error, const KZMediaItemPtr& item, double,
                                                       const UIViewControllerPtr& viewController) {
    const KZMediaPlayerErrorAlertContent content = alertContentForError(error, item);
    const bool hasAction = !content.actionButton.empty();
    std::vector<std::string> others;
    if (hasAction) others.push_back(NSLocalizedString(content.actionButton));
    auto self = std::static_pointer_cast<KZMediaPlayerErrorController>(shared_from_this());
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString(content.title), content.message,
                                               hasAction ? std::weak_ptr<UIAlertViewDelegate>(self) : std::weak_ptr<UIAlertViewDelegate>(),
                                               NSLocalizedString(hasAction ? "SH_CANCEL" : "SH_OK"), others);
    if (hasAction) pending_.push_back({alert, item, viewController, content.actionButton});
    alert->show();
    return alert;
}

void KZMediaPlayerErrorController::alertViewClickedButtonAtIndex(UIAlertView& alert, long buttonIndex) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const PendingAlert& p) { return p.alert.lock().get() == &alert; });
    if (it == pending_.end()) return;
    const PendingAlert answered = *it;
    pending_.erase(it);
    if (buttonIndex != alert.firstOtherButtonIndex() || !answered.item) return;
    const std::string title = alert.buttonTitleAtIndex(buttonIndex);
    // With the screen that had shown the player the transfer goes through its flow (network warning,
    // room checks, sign-in); without one it starts directly.
    if (title == NSLocalizedString("SH_UPLOAD")) {
        if (answered.viewController)
            KZMediaActionUtils::performUploadAction(KZMediaEntityActionSet::actionSetWithEntities({answered.item}),
                                                    answered.viewController, nullptr);
        else KZMediaActionUtils::uploadMediaItem(answered.item);
    } else if (title == NSLocalizedString("SH_DOWNLOAD")) {
        if (answered.viewController)
            KZMediaActionUtils::performDownloadAction(KZMediaEntityActionSet::actionSetWithEntities({answered.item}));
        else KZMediaActionUtils::downloadMediaItem(answered.item);
    } else {
        const NSURL url = pageURLForMediaItem(answered.item);
        if (isWebURL(url)) UIApplication::sharedApplication()->openExternalURL(url);
    }
}

KZMediaItemPtr KZMediaPlayerErrorController::mediaItem() const {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
        if (!it->alert.expired()) return it->item;
    return nullptr;
}

UIViewControllerPtr KZMediaPlayerErrorController::viewController() const {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
        if (!it->alert.expired()) return it->viewController;
    return nullptr;
}
