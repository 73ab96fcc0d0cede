#pragma once

// The media-API client of the wireless storage drive. It speaks WebDAV to a drive whose name begins
// with "SanDisk Flash" and the drive's XML API to every other drive; it lists the drive's folder tree
// into items with one group per folder, resolves items into plain HTTP URLs on the drive, reports the
// drive's status for the poller, and answers the other operations with fixed results.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Device/KZMediaAPIProtocol.h"
#include "app/Device/KZXMLEntries.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_operation_queue.h"
#include "platform/foundation/ns_url_connection.h"

class KZHubDevice;
class KZMediaItemGroup;

class KZRuzizoClient : public NSObject, public KZMediaAPIProtocol {
public:
    using HubRequestCompletion = std::function<void(const NSURLRequest& request, const NSHTTPURLResponsePtr& response,
                                                    const NSErrorPtr& error, const NSData& data)>;

    KZRuzizoClient(std::shared_ptr<KZHubDevice> device, std::string apiEntryPoint, bool isAuthEnabled);
    static std::shared_ptr<KZRuzizoClient> initWithDevice(std::shared_ptr<KZHubDevice> device, std::string apiEntryPoint,
                                                          bool isAuthEnabled);

    bool isWebDAV() const { return isWebDAV_; }
    const std::string& apiEntryPoint() const { return apiEntryPoint_; }
    const DispatchQueuePtr& dispatchQueue() const { return dispatchQueue_; }
    const NSOperationQueuePtr& operationQueue() const { return operationQueue_; }

    // URLs and bodies.
    NSURL constructAPIRequestURL(const std::optional<std::string>& subPath) const;
    NSURL constructWebDAPRequestURL(const std::optional<std::string>& folder) const;
    // "http://" and the device's host and port in place of the asset URL's "pchub://" and authority.
    NSURL resolveRuzizoAssetURL(const NSURL& assetURL) const;
    // The XML-API request for a folder; each "]]>" of the path is split across two character-data blocks.
    static std::string constructXMLStringForDir(const std::string& dir, const std::string& apiName);
    static std::string webDAVRequestBody();

    // Protocol.
    NSURL longPollURL() const override { return NSURL(); }
    void pollMediaInfoStatusAfterInterval(int interval, double timeout, RequestCompletion completion) override;
    void executeAuthorizedServicePing(PingCompletion completion, double timeout) override;
    void pingUsers(UsersCompletion completion) override;
    // The whole tree from "/"; a listing asked for while one runs is answered with that one's result.
    void retrieveHubContent(ContentCompletion completion, bool onlyModifiedContent, std::int64_t itemStartIndex,
                            std::int64_t itemCount) override;
    void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                            const std::optional<std::string>& overrideAssetID,
                            const std::optional<std::string>& overrideAccessToken, const NSObjectPtr& chromeCastDevice,
                            PlaybackCompletion completion) override;
    void resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, const std::optional<std::string>& overrideAssetID,
                            const std::optional<std::string>& overrideAccessToken, unsigned destinationDeviceType,
                            DownloadCompletion completion) override;
    void stopSession(const std::string& sessionID, ErrorCompletion completion) override;
    void putResumeOffset(const std::shared_ptr<KZMediaItem>& item, SuccessCompletion completion) override;
    void deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorCompletion completion) override;
    void renameEntity(const std::shared_ptr<KZMediaEntity>&, const std::string&, ErrorCompletion) override {}
    NSURL resolveUploadURL() const override;
    std::shared_ptr<KZDevice> device() const override { return nullptr; }
    Value contentModDateOnLastRetrieval() const override { return Value(); }
    Value timestampJustAcquiredByPollToBeUsedForContentRefresh() const override;
    void setTimestampJustAcquiredByPollToBeUsedForContentRefresh(const Value& timestamp) override;
    static void applyHeadersToRequest(NSMutableURLRequest&, const std::shared_ptr<KZDevice>&) {}

    // Requests.
    void postXML(const NSURL& url, const std::string& xml, double timeout, const DispatchQueuePtr& responseQueue,
                 HubRequestCompletion completion);
    void hubRequest(const NSURLRequest& request, const DispatchQueuePtr& responseQueue, HubRequestCompletion completion);

    // Entries of one answer to items and folders still to list (main queue, during a listing).
    void ruzizoDataToMediaItems(const KZXMLEntries& entries, const std::string& dir);
    ValueDictionary createKZMediaItemDictionaryFromRuzizoObject(const KZXMLEntries::Entry& entry);
    bool isDirectory(const KZXMLEntries::Entry& entry) const;

private:
    struct Listing;
    void addMediaForDir(const std::string& dir);
    void listingAnswered(const std::string& dir, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                         const NSData& data);
    void listingParsed(const KZXMLEntries& entries, const std::string& dir, long errCode);
    void finishListing(const std::shared_ptr<KZHubContentResult>& result, const NSErrorPtr& error);
    void queueFolder(const std::string& dir);
    void sendStatusRequest(double timeout, const DispatchQueuePtr& queue, HubRequestCompletion completion);
    std::string hostAndPort() const;
    std::string identifier() const;

    std::weak_ptr<KZHubDevice> device_;
    std::string apiEntryPoint_;
    bool isWebDAV_ = false;
    DispatchQueuePtr dispatchQueue_;
    NSOperationQueuePtr operationQueue_;
    // The running listing (main queue only): every completion waiting for it and what it gathered.
    std::vector<ContentCompletion> completedHubContentsBlocks_;
    ValueArray mediaItems_;
    std::map<std::string, std::shared_ptr<KZMediaItemGroup>> groupsDictionary_;
    std::vector<std::string> pendingDirsToScan_;
    std::set<std::string> listedDirs_;
    bool skipNextOwnFolderEntry_ = false;
    mutable std::mutex timestampMutex_;
    Value timestampJustAcquiredByPollToBeUsedForContentRefresh_;
};
