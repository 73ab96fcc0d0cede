#pragma once

// The answer to every hub request that is not a file or artwork download: the media API under
// "/webapi/" (and the plain "/status"). Made per request; the handler runs on the server's
// preparation queue (library writes on the main queue) and the connection is told when the answer
// is ready.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"
#include "platform/network/http_response.h"

class KZHubServer;
class KZMediaItem;
class KZMediaLibrary;

class KZMediaAPIHubResponse : public HTTPResponse, public std::enable_shared_from_this<KZMediaAPIHubResponse> {
public:
    using Completion = std::function<void(const Value& result, const NSErrorPtr& error)>;

    KZMediaAPIHubResponse(std::string method, std::string uri, std::uint64_t contentLength,
                          std::optional<NSData> requestBodyData, std::string requestBodyFilePath,
                          HTTPResponseListener* connection, std::shared_ptr<KZHubServer> server,
                          DispatchQueuePtr preparationQueue);

    // The library the handlers read and write (tests); null means the shared one.
    static void setMediaLibrary(std::shared_ptr<KZMediaLibrary> library);
    static std::shared_ptr<KZMediaLibrary> mediaLibrary();
    // The phone's own item of that persistent id (on the main queue), or 404 "Could not find media item in database.".
    static void fetchMediaItemWithPersistentID(const std::string& identifier,
                                               std::function<void(std::shared_ptr<KZMediaItem>, NSErrorPtr)> completion);

    std::uint64_t responseLength() override;
    std::uint64_t readOffset() override;
    void setReadOffset(std::uint64_t offset) override;
    NSData readBytesOfLength(std::size_t length) override;
    bool isFinishedReading() override;
    bool holdsHeadersBack() override;
    int statusCode() override;
    std::map<std::string, std::string> extraHeaders() override;
    void connectionClosed() override;
    bool isDisconnected();

    // The API method (the path without "/webapi/" and its leading "/") and the decoded query.
    static void mediaAPIMethod(std::string& method, ValueDictionary& parameters, const std::string& uri);
    // 400 "Request missing JSON data." without data; 400 with the parser's error when not JSON.
    static Value JSONObjectFromJSONData(const std::optional<NSData>& data, NSErrorPtr* error);
    static std::optional<std::string> extractAssetID(const std::string& apiMethod);
    static std::optional<std::string> extractAssetIDFromEnd(const std::string& apiMethod);
    // The listing document of the items, dates in the time scale (1 seconds, 1000 milliseconds).
    // The file's size, 0 for an empty path or an unreadable one.
    static std::uint64_t fileSizeAtPath(const std::string& path);
    // Moves the file into the folder under the name (never over an existing file); unless strict, once
    // more under "<unique>_<name>". The name used, or none.
    static std::optional<std::string> moveFileAtPath(const std::string& path, const std::string& directory,
                                                     const std::string& preferredFileName, bool strictFileName);
    // The properties of a committed upload's new item, none without a source id.
    static std::optional<ValueDictionary> createMediaItemDictionaryFromJSONObject(const Value& json,
                                                                                  const std::string& originalFileName,
                                                                                  const std::string& assetPath,
                                                                                  const std::string& artworkPath);
    // A received name reduced to a plain file name: its last component, or a generated name for
    // ".", "..", an empty one or one with control characters.
    static std::string safeUploadFileName(const std::string& name);
    static Value mediaItemsToDictionary(const std::vector<std::shared_ptr<KZMediaItem>>& items, double timeScale,
                                        double libraryModifiedSeconds);

    // Begins preparing the answer on the preparation queue.
    void start();

private:
    void processRequest(Completion completion);
    void answer(const Value& result, const NSErrorPtr& error);
    void respondWithStatus(int status, std::map<std::string, std::string> headers, NSData data);
    void respondWithErrorStatus(int status, const std::string& description);
    void respondWithJSONData(const std::optional<NSData>& data);

    void handleServiceStatus(Completion completion);
    void handleGetLibraryStatus(Completion completion);
    void handleGetAll(Completion completion);
    void handleGetURL(Completion completion);
    void handleDeleteFile(Completion completion);
    void handleInitializeUpload(Completion completion);
    void handleGetResumeOffset(Completion completion);
    void handleUploadChunk(Completion completion);
    void handleUploadImage(Completion completion);
    void handleUploadCommit(Completion completion);
    std::shared_ptr<class KZHubServerUploadItem> uploadItemForParameters(NSErrorPtr* error) const;
    // The "upload_id" parameter; empty when there is none.
    std::string uploadIDParameter() const;
    void handleUpdateMetadata(Completion completion);

    std::shared_ptr<KZHubServer> server_;
    // The client's address, read while its connection is sure to be there.
    std::string peerAddress_;
    std::mutex connectionLock_;
    HTTPResponseListener* connection_;
    DispatchQueuePtr preparationQueue_;
    std::string requestHTTPMethod_;
    std::string requestURLPath_;
    std::string requestAPIMethod_;
    ValueDictionary requestAPIParameters_;
    std::uint64_t contentLength_;
    std::optional<NSData> requestBodyData_;
    std::string requestBodyFilePath_;

    std::mutex answerMutex_;
    bool holdsHeadersBack_ = true;
    int responseStatus_ = 200;
    std::map<std::string, std::string> responseHeaders_;
    std::uint64_t responseDataReadOffset_ = 0;
    NSData responseData_;
};
