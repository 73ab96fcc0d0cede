#pragma once

// "/download": a media file of the phone's library, found by its item's persistent id, served with
// byte ranges once the file is known. Only files inside Documents, the export cache or the camera-roll
// folder (links resolved) are served. Camera-roll videos are exported into the export cache first.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/al_assets_library.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_url.h"
#include "platform/network/http_response.h"

class KZHubServer;

// A file response whose status and file are chosen late, on the preparation queue.
class KZAsyncFileResponse : public HTTPResponse, public std::enable_shared_from_this<KZAsyncFileResponse> {
public:
    KZAsyncFileResponse(std::string uri, HTTPResponseListener* connection, std::shared_ptr<KZHubServer> server,
                        DispatchQueuePtr preparationQueue);

    std::uint64_t responseLength() override;
    std::uint64_t readOffset() override;
    void setReadOffset(std::uint64_t offset) override;
    NSData readBytesOfLength(std::size_t length) override;
    bool isFinishedReading() override;
    bool holdsHeadersBack() override;
    int statusCode() override;
    std::map<std::string, std::string> extraHeaders() override;
    bool supportsByteRanges() override;
    int sendableFileDescriptor() override;
    void connectionClosed() override;
    bool isDisconnected();

    void respondWithStatus(int status);
    void respondWithPreparedFileURL(const NSURL& url, std::map<std::string, std::string> headers);
    const std::string& requestURLPath() const { return requestURLPath_; }
    const DispatchQueuePtr& preparationQueue() const { return preparationQueue_; }

protected:
    std::shared_ptr<KZHubServer> server_;

private:
    std::mutex connectionLock_;
    HTTPResponseListener* connection_;
    DispatchQueuePtr preparationQueue_;
    std::string requestURLPath_;
    std::mutex stateMutex_;
    bool holdsHeadersBack_ = true;
    int responseStatus_ = 200;
    std::map<std::string, std::string> responseHeaders_;
    std::unique_ptr<HTTPFileResponse> file_;
};

class KZMediaFileHubResponse : public KZAsyncFileResponse {
public:
    using KZAsyncFileResponse::KZAsyncFileResponse;
    // Begins the preparation on the preparation queue.
    void start();
    // The folders a served file may lie in: Documents, the export cache and the camera-roll folder.
    static bool isServableFilePath(const std::string& path);

    // The export cache (the temporary folder's "HubServer"): its files with their last use.
    struct CachedTranscode {
        std::string path;
        std::optional<std::filesystem::file_time_type> modified;
    };
    // Empty when the folder does not exist, none when it cannot be listed.
    static std::optional<std::vector<CachedTranscode>> contentsOfTranscodeCacheDirectory();
    static void cleanupAllCachedTranscodes();
    // Drops exports unused for 10 days and work files a day old, then the oldest until the export of the
    // asset fits the free space.
    static void cleanupCachedTranscodesToEnsureSpaceForAsset(const ALAsset& asset);
    // The camera roll the exports read (tests); null brings back the camera-roll importer's.
    static void setAssetsLibrary(ALAssetsLibraryPtr library);

private:
    void prepareMediaFile();
    void prepareMediaFileForAssetURL(const NSURL& assetURL);
    void prepareMediaFileForAssetLibraryURL(const NSURL& assetURL);
    void prepareMediaFileForAssetLibraryURL(const NSURL& assetURL, const ALAsset& asset);
    void finishPreparationWithMediaFileURL(const NSURL& url);

    std::string chromecastPlaybackSessionID_;
    bool sourceQuality_ = false;
    long long maximumBitrate_ = -1;
};
