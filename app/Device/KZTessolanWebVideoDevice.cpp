#include "app/Device/KZTessolanWebVideoDevice.h"

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDeviceManager.h"

bool KZTessolanWebVideoDevice::isWebVideoURL(const NSURL&) const {
    return false;
}

bool KZTessolanWebVideoDevice::itemCanBeDownloaded(const std::shared_ptr<KZMediaItem>&) const {
    return false;
}

bool KZTessolanWebVideoDevice::canBookmarkMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    return item && (item->deviceTypeMask() & (256u | KZDeviceTypeFacebook | KZDeviceTypeWebVideo)) != 0;
}

int KZTessolanWebVideoDevice::bookmarkAPIStatus() const {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    if (!cloud || !cloud->currentUser()) return 2;
    return state() == KZDeviceStateConnected ? 0 : 1;
}

void KZTessolanWebVideoDevice::shortenURL(const NSURL&, URLHandler handler) {
    if (!handler) return;
    answerOnCallersQueue([handler = std::move(handler)] {
        handler(NSURL(), NSError::errorWithDomain(KZBaseDeviceErrorDomain, KZBaseDeviceOperationNotSupportedCode));
    });
}

void KZTessolanWebVideoDevice::startSearchOperationWithTerm(const std::string&, unsigned, unsigned, const std::string&, int,
                                                            int, SearchHandler handler) {
    if (!handler) return;
    answerOnCallersQueue([handler = std::move(handler)] {
        handler({}, NSError::errorWithDomain(KZBaseDeviceErrorDomain, KZBaseDeviceOperationNotSupportedCode), false);
    });
}
