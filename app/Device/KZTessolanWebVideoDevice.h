#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_operation.h"
#include "platform/foundation/ns_operation_queue.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_url_request.h"
#include "platform/network/reachability.h"

class KZMediaItemGroup;

inline const char* const KZTessolanWebVideoDeviceSearchErrorDomain = "KZTessolanWebVideoDeviceSearchErrorDomain";
inline const char* const KZTessolanWebVideoDeviceErrorDomain = "KZTessolanWebVideoDevice";
inline const char* const KZTessolanWebVideoDeviceSearchMarketEnUS = "en-US";
inline const char* const KZTessolanWebVideoDeviceSearchResultsGroupName = "search.results.transient.group";
inline const char* const KZTessolanWebVideoDeviceRefreshTimestampKeyPrefix = "kz.tqwebvideodevice.storagekey.grouprefreshtimestamp";
inline const char* const KZTessolanWebVideoDeviceFirstTimeSearchKey = "first_time_search";
inline const char* const KZTessolanWebVideoDeviceBookmarkUserIDKeyPrefix = "bookmarkapi_userid";
// Settings: the service's host name, the maker's share-link host, Twitter's short-link host,
// Facebook's content-delivery domain and the shortener's optional key.
inline const char* const KZTessolanWebVideoDeviceHostnameKey = "webservice.hostname";
inline const char* const KZTessolanWebVideoDeviceShareHostKey = "webservice.sharehost";
inline const char* const KZTessolanWebVideoDeviceTwitterShortHostKey = "kz.twitter.shortlinkhost";
inline const char* const KZTessolanWebVideoDeviceFacebookCDNDomainKey = "kz.facebook.cdndomain";
inline const char* const KZTessolanWebVideoDeviceShortenerAPIKey = "kz.webvideodevice.shortener.apikey";
inline constexpr std::size_t KZTessolanWebVideoDevicePlayedOnWebLimit = 50;

// The web-video service as a device: name "YouTube", identifier and model "KZTessolanWebVideoDevice".
// Its channels, the user's bookmarks and the played-on-web history become library groups of web-video
// items; it searches the service's catalogue, shortens links and resolves its items for playback.
// Its refresh and bookmark state lives on the main queue.
class KZTessolanWebVideoDevice : public KZDevice {
public:
    // The app's device: watching the service host, observing cloud sign-in and sign-out.
    static std::shared_ptr<KZTessolanWebVideoDevice> create(ReachabilityPtr hostReachability = nullptr);
    // A device with the identity only, watching and observing nothing (subclasses in tests).
    KZTessolanWebVideoDevice() : KZTessolanWebVideoDevice("KZTessolanWebVideoDevice") {}
    explicit KZTessolanWebVideoDevice(std::string identifier);
    ~KZTessolanWebVideoDevice() override;

    // ---- Service and set-up ----
    static std::string serviceHostnameString();
    static std::string serviceBaseURL();  // "http://<host>/api/"
    static std::string channelsBaseURL();
    const std::set<std::string>& webVideoDomains() const { return webVideoDomains_; }
    const std::set<std::string>& domainsToSkipShortening() const { return domainsToSkipShortening_; }
    const ReachabilityPtr& webAPIReachability() const { return webAPIReachability_; }
    void updateStateBasedOnReachability();
    void reachabilityChanged(const NSNotification& notification);
    void stopObservingNotifications();

    void connectWithOptions(const ValueDictionary& options, ConnectHandler handler) override;
    void disconnect() override;
    void updateState(int state);
    Value valueForProperty(const std::string& key) const override;
    void setValue(const Value& value, const std::string& key) override;
    bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>&) const override { return false; }

    // ---- Channel groups and refresh ----
    void beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>& group, int option) override;
    void beginRefreshGroupNamed(const std::string& groupName, int options);
    bool refreshOfGroupNeeded(const std::string& groupName) const;
    std::optional<NSDate> lastRefreshDateForGroup(const std::string& groupName) const;
    static std::string storageKeyForGroup(const std::string& groupName);
    static std::string groupPersistentIDForGroupName(const std::string& groupName);
    std::shared_ptr<KZMediaItemGroup> createWebMediaItemGroupWithName(const std::string& name,
                                                                      const std::vector<std::shared_ptr<KZMediaItem>>& items) const;
    // Fetches the group's list and reconciles the library with it; a group already being fetched is
    // not fetched again.
    void retrieveAndReconcileItemsInGroup(const std::string& groupName);
    NSURL buildChannelURLFromGroupName(const std::string& groupName) const;
    bool isRefreshing() const override;
    const std::set<std::string>& pendingRefreshGroups() const { return pendingRefreshGroups_; }
    std::optional<std::string> channelNameForGroup(const std::string& groupName) const;
    // Maps one service record; none without "host_url". Daily records take and lower the offset.
    std::shared_ptr<KZMediaItem> createKZMediaItemFromDictionary(const ValueDictionary& record, const std::string& groupName);
    double dailyVideosTimeOffset() const { return dailyVideosTimeOffset_; }

    // ---- Search ----
    using SearchHandler =
        std::function<void(const std::vector<std::shared_ptr<KZMediaItem>>& results, const NSErrorPtr& error, bool cancelled)>;
    static std::optional<std::string> searchFilterStringFromEnum(int filter);
    static std::optional<std::string> searchSortStringFromEnum(int sort);
    static NSURL searchRequestURLWithTerm(const std::string& term, unsigned maxCount, unsigned offset, const std::string& market,
                                          int filter, int sort);
    // Runs one search on the search queue; the handler runs on the queue that started it.
    virtual void startSearchOperationWithTerm(const std::string& term, unsigned maxCount, unsigned offset,
                                              const std::string& market, int filter, int sort, SearchHandler handler);
    NSOperationPtr startSearchOperation(const std::string& term, unsigned maxCount, unsigned offset, const std::string& market,
                                        int filter, int sort, SearchHandler handler);
    virtual void cancelAllSearches();
    std::vector<NSOperationPtr> allSearchOperations() const;
    void parseSearchResultsData(const NSData& data, SearchHandler handler);

    // ---- Bookmarks ----
    static bool canBookmarkMediaItem(const std::shared_ptr<KZMediaItem>& item);
    // 2 while nobody is signed in to the cloud; else 0 while this device is connected, 1 while not.
    virtual int bookmarkAPIStatus() const;
    void setBookmarked(bool bookmarked, const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) override;
    using BoolHandler = std::function<void(bool)>;
    void addMediaItemToBookmarks(const std::shared_ptr<KZMediaItem>& item, BoolHandler handler);
    void removeMediaItemFromBookmarks(const std::shared_ptr<KZMediaItem>& item, BoolHandler handler);
    void bookmarkIDForMediaItem(const std::shared_ptr<KZMediaItem>& item, std::function<void(const std::optional<std::string>&)> handler);
    void removeBookmarkWithID(const std::string& bookmarkID, BoolHandler handler);
    static std::string bookmarkBodyForMediaItem(const KZMediaItem& item);
    NSURL bookmarkAPIURL() const;
    NSURL newBookmarkAPIURL() const;
    NSURL bookmarkDeleteURLForBookmarkID(const std::string& bookmarkID) const;
    NSURL userRecordURL() const;
    std::optional<std::string> webServiceDeviceID() const;
    std::optional<std::string> webServiceUserIDPersistKey() const;
    std::optional<std::string> webServiceUserID() const;
    void sendRequestToObtainAndPersistWebServiceUserID();
    void fetchUserUpdatedTimestampReconcileIfNeeded(std::function<void()> completion);
    void startBookmarkPolling();
    void stopBookmarkPolling();
    void scheduleBookmarkPoll();
    bool isPollingBookmarks() const { return isPollingBookmarks_; }
    std::optional<NSDate> latestTimestampOnBookmarksAcquired() const { return latestTimestampOnBookmarksAcquired_; }
    void cloudUserDidSignIn();
    void cloudUserDidSignOut();
    // Seconds between two user-record checks (5).
    void setBookmarkPollInterval(double seconds) { bookmarkPollInterval_ = seconds; }

    // ---- Played on web, shortening, playback ----
    void handleVideoPlayedFromWebIfNeeded(const std::shared_ptr<KZMediaItem>& item);
    void trimPlayedFromWebGroupIfNeeded(std::function<void()> completion = {});
    NSURL shortenerAPIURLWithURLToShorten(const NSURL& url) const;
    virtual void shortenURL(const NSURL& url, URLHandler handler);
    // Whether the URL's host is one of the service's video-page hosts.
    virtual bool isWebVideoURL(const NSURL& url) const;
    static bool isWebVideoURLOfSharedDevice(const NSURL& url);
    void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate, const NSObjectPtr& chromeCastDevice,
                            unsigned options, ResolvePlaybackHandler handler) override;
    // The first non-empty web URL of a meta tag with property 'kz:video_host_url'.
    static NSURL parseVideoURLFromHTML(const std::string& html);
    void resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, unsigned destinationDeviceType,
                            ResolveDownloadHandler handler) override;
    // Items without a host, or on Facebook's content-delivery domain, can be downloaded.
    virtual bool itemCanBeDownloaded(const std::shared_ptr<KZMediaItem>& item) const;
    void downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                              const ValueDictionary& additionalProperties, DownloadHandler handler) override;
    void uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                            const ValueDictionary& additionalProperties, UploadHandler handler) override;
    NSURL resolvedRemoteArtworkURL(const std::shared_ptr<KZMediaItem>& item) const override;

    const std::shared_ptr<NSOperationQueue>& operationQueue() const { return operationQueue_; }

private:
    struct FetchResult;
    void startObserving(ReachabilityPtr hostReachability);
    void finishFetch(const std::string& groupName, const FetchResult& result);
    void failFetch(const std::string& groupName);
    void runFetch(const std::string& groupName, NSURL url, bool isDelta);
    void sendBookmarkRequest(NSURLRequest request, BoolHandler handler);
    // The persistent id of the library's bookmark copy of the item (the copy in the bookmarks group), or none.
    void bookmarkCopyPersistentIDForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                              std::function<void(const std::optional<std::string>&)> handler);
    // Deletes the bookmark copy from the library.
    void dropBookmarkCopy(const std::string& persistentID);
    void addPlayedOnWebCopy(const std::shared_ptr<KZMediaItem>& item);
    void resolveDirectStream(const NSURL& url, const DispatchQueuePtr& queue, ResolvePlaybackHandler handler);
    static void answerResolution(const DispatchQueuePtr& queue, const ResolvePlaybackHandler& handler, Value properties,
                                 NSErrorPtr error);

    ValueDictionary deviceConfigs_;
    mutable std::mutex configsMutex_;
    std::set<std::string> pendingRefreshGroups_;
    std::map<std::string, std::string> groupNameToChannelNameMapping_;
    bool isPollingBookmarks_ = false;
    std::string lastUpdatedAtTimestamp_;
    std::shared_ptr<NSOperationQueue> operationQueue_;
    std::shared_ptr<NSOperationQueue> searchOperationQueue_;
    std::set<std::string> domainsToSkipShortening_;
    std::set<std::string> webVideoDomains_;
    std::optional<NSDate> latestTimestampOnBookmarksAcquired_;
    double dailyVideosTimeOffset_ = 0;
    std::set<std::string> groupsCurrentlyRefreshing_;
    ReachabilityPtr webAPIReachability_;
    double bookmarkPollInterval_ = 5;
    bool observing_ = false;
};
