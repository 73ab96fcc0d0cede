#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_url.h"

inline const char* const KZTessolanWebVideoDeviceSearchErrorDomain = "KZTessolanWebVideoDeviceSearchErrorDomain";
inline const char* const KZTessolanWebVideoDeviceSearchMarketEnUS = "en-US";

// The web-video service as a device: name "YouTube", identifier and model "KZTessolanWebVideoDevice".
class KZTessolanWebVideoDevice : public KZDevice {
public:
    KZTessolanWebVideoDevice() : KZTessolanWebVideoDevice("KZTessolanWebVideoDevice") {}
    explicit KZTessolanWebVideoDevice(std::string identifier)
        : KZDevice(std::move(identifier), KZDeviceTypeWebVideo, "KZTessolanWebVideoDevice", "YouTube") {}

    // Whether the URL's host is one of the web-video service's domains. The web-video device answers it;
    // this base accepts none.
    virtual bool isWebVideoURL(const NSURL& url) const;
    // Whether the item can be downloaded to the phone; this base allows none.
    virtual bool itemCanBeDownloaded(const std::shared_ptr<KZMediaItem>& item) const;

    // Items of the web-video, Facebook and bit-256 sources can be bookmarked.
    static bool canBookmarkMediaItem(const std::shared_ptr<KZMediaItem>& item);
    // A short form of the link; the handler runs later on the caller's queue. Refused (code 1000 of
    // KZBaseDeviceErrorDomain) until the service's shortener is reached.
    virtual void shortenURL(const NSURL& url, URLHandler handler);
    // 2 while nobody is signed in to the cloud; else 0 while this device is connected, 1 while not.
    virtual int bookmarkAPIStatus() const;

    // One search request of the service (term, page size, offset, market, filter 0 or 1, sort); the
    // handler gets the result items, an error and whether the search was cancelled, on the queue that
    // started it. Refused (code 1000 of KZBaseDeviceErrorDomain) until the service's search is reached.
    using SearchHandler =
        std::function<void(const std::vector<std::shared_ptr<KZMediaItem>>& results, const NSErrorPtr& error, bool cancelled)>;
    virtual void startSearchOperationWithTerm(const std::string& term, unsigned maxCount, unsigned offset,
                                              const std::string& market, int filter, int sort, SearchHandler handler);
    // Cancels every search still running.
    virtual void cancelAllSearches() {}
};
