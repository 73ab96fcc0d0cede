#include "app/Device/KZLocalDevice.h"

#include <unistd.h>

#include <chrono>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZiTunesImporter.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/ChromeCast/KZChromeCastUtils.h"
#include "app/ChromeCast/KZChromeDevice.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/HubServer/KZHubServer.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "platform/foundation/ns_bundle.h"

namespace {
// The name the system gives the machine.
std::string localDeviceName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return "";
    return host;
}

KZResolvedPlayback failedCast(NSErrorPtr error, int orientation = 0) {
    KZResolvedPlayback answer;
    answer.deliveryType = 0;
    answer.videoOrientation = orientation;
    answer.error = std::move(error);
    return answer;
}

NSErrorPtr localCastError(const std::string& description) {
    return NSError::errorWithDomain("com.mirovo", -1, {{NSLocalizedDescriptionKey, description}});
}
}  // namespace

KZLocalDevice::KZLocalDevice()
    : KZDevice(KZLocalDeviceIdentifier, KZDeviceType_Local, KZLocalDeviceIdentifier, localDeviceName()) {
    setInitialState(KZDeviceState_Connected);
}

void KZLocalDevice::beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>&, int) {
    KZiTunesImporter::sharedImporter()->startSync(false);
}

bool KZLocalDevice::isRefreshing() const {
    return KZAssetsLibraryImporter::sharedImporter()->isSyncing() || KZiTunesImporter::sharedImporter()->syncInProgress();
}

void KZLocalDevice::renameMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& title,
                                    SuccessHandler handler) {
    if (item) item->setValue(Value(title), KZMediaItemPropertyTitle);
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) {
        if (handler) handler(false, NSError::errorWithDomain("", 0, {{NSLocalizedDescriptionKey, "Failed to save lib."}}));
        return;
    }
    library->saveWithCompletion([handler = std::move(handler)](const NSErrorPtr& error) {
        if (handler) handler(!error, error);
    });
}

bool KZLocalDevice::canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item) return false;
    const unsigned mask = item->deviceTypeMask();
    if (mask & KZDeviceType_Local) return false;
    auto manager = KZDeviceManager::deviceManager();
    if (mask & 0x1E) return true;
    if (mask & KZDeviceType_Facebook) {
        auto facebook = std::dynamic_pointer_cast<KZFacebookDevice>(manager->facebookDevice());
        if (facebook && facebook->isFacebookMediaItemDownloadable(item)) return true;
    }
    if (mask & KZDeviceType_Web) {
        auto webVideo = std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(manager->tessolanWebVideoDevice());
        return webVideo && webVideo->itemCanBeDownloaded(item);
    }
    return false;
}

void KZLocalDevice::resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                       const NSObjectPtr& chromeCastDevice, unsigned, ResolvePlaybackHandler handler) {
    if (!handler) return;
    if (!chromeCastDevice) {
        answerOnCallersQueue([handler = std::move(handler)] { handler(KZResolvedPlayback{}); });
        return;
    }
    auto self = std::static_pointer_cast<KZLocalDevice>(shared_from_this());
    KZChromeCastUtils::isCastableMediaItem(
        item, [self, item, maxBitrate, chromeCastDevice, handler = std::move(handler)](const NSErrorPtr& error) {
            if (error) {
                handler(failedCast(error));
                return;
            }
            self->resolveCastURL(item, maxBitrate, chromeCastDevice, handler);
        });
}

void KZLocalDevice::resolveCastURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                   const NSObjectPtr& chromeCastDevice, const ResolvePlaybackHandler& handler) {
    const int cap = KZAVMediaUtils::combineBitrateCap(
        KZAVMediaUtils::streamingBitrateCapForVideoQuality(
            KZApplicationSettings::sharedInstance()->videoStreamingQualityFromMobileToChromecast(), KZDeviceType_Mobile),
        maxBitrate);
    const std::string path = (item ? KZMediaAPIHelper::constructExternalPath(*item, false, cap) : std::string()) +
                             "&cc_sid=" + KZUniqueIdentifier::generateUUID();
    const auto serverURL = currentServerURL();
    if (!serverURL) {
        handler(failedCast(localCastError(NSLocalizedString("LOCAL_MEDIA_SERVER_NOT_ACCESSIBLE"))));
        return;
    }
    const NSURL url = NSURL::URLWithString(*serverURL + path);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const std::string timestamp = std::to_string(static_cast<long long>(now.count()));
    auto receiver = std::dynamic_pointer_cast<KZChromeDevice>(chromeCastDevice);
    // Signed with the phone's own server secret, never the cloud account's: this phone serves the file, so
    // the address keeps serving through a sign-out or a sign-in while the receiver plays it.
    const std::string token = KZAuthHelper::generateAuthTokenParamForURL(
        url, receiver ? receiver->ipAddress() : std::string(), timestamp, KZUniqueIdentifier::deviceIdentifierForVendor(), true);
    const ValueDictionary parameters{{"ts", Value(timestamp)}, {"tk", Value(token)}};
    const NSURL castURL = URLByAddingQueryParams(url, parameters);
    const int orientation = item ? KZAVMediaUtils::orientationOfFirstVideoTrackForMediaItem(*item) : 0;
    if (castURL.absoluteString().empty()) {
        handler(failedCast(localCastError("Chromecast externalUrl is nil.  serverURL=" + *serverURL +
                                          "  externalPath=" + path + " params=" + Value(parameters).description()),
                           orientation));
        return;
    }
    KZResolvedPlayback answer;
    answer.properties = Value(ValueDictionary{{KZMediaItemPropertyAssetURL, Value(castURL)}});
    answer.deliveryType = 3;
    answer.bitRate = cap;
    answer.videoOrientation = orientation;
    handler(answer);
}

std::optional<std::string> KZLocalDevice::currentServerURL() {
    auto server = KZHubServer::sharedServer();
    if (!server->isRunningAndIsNotAboutToStop()) return std::nullopt;
    return "http://" + KZNetUtils::currentIPAddress() + ":" + std::to_string(server->listeningPort());
}

NSURL KZLocalDevice::resolvedRemoteArtworkURL(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item) return NSURL();
    return downloadURLForMediaItem(*item, CGSize{0, 0});
}

NSURL KZLocalDevice::downloadURLForMediaItem(const KZMediaItem& item, const CGSize& size) const {
    const auto serverURL = currentServerURL();
    if (!serverURL) return NSURL();
    NSURL url = NSURL::URLWithString(*serverURL + KZMediaAPIHelper::constructExternalImagePath(item));
    if (size.width > 0 && size.height > 0) {
        url = URLByAddingQueryParams(url, {{"width", Value(std::to_string(static_cast<unsigned>(size.width)))},
                                           {"height", Value(std::to_string(static_cast<unsigned>(size.height)))}});
    }
    return url;
}
