/*
 * Answers the hub's JSON requests about the media library over HTTP. The constructor splits the
 * request's URI into a method name and parameters; start() then moves to the preparation queue,
 * where processRequest picks a handler by HTTP verb and method name. Handlers finish through a
 * completion that answer() turns into a status and body, except that a successful full listing is
 * sent directly as ready JSON. Both ways end in respondWithStatus, which stores the answer under
 * answerMutex_ and then notifies the connection, whose reads take the same lock. The installed
 * library and the listing cache are shared by all responses, each behind its own mutex.
 */
#include "app/HubServer/KZMediaAPIHubResponse.h"

#include <map>

#include <cmath>
#include <filesystem>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZHubVideoFileFacts.h"
#include "app/HubServer/KZMediaFileHubResponse.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_url.h"
#include "platform/network/http_connection.h"

namespace {
const char* const hubResponseLocalDevice = "KZLocalDeviceIdentifier";
std::mutex hubResponseLibraryMutex;
// Returns a reference to the shared slot, so a caller must hold hubResponseLibraryMutex for as
// long as it uses the result. The slot is empty until setMediaLibrary fills it.
std::shared_ptr<KZMediaLibrary>& hubResponseInstalledLibrary() {
    static std::shared_ptr<KZMediaLibrary> library;
    return library;
}
std::shared_ptr<KZMediaLibrary> hubResponseLibrary() { return KZMediaAPIHubResponse::mediaLibrary(); }
// Gives the factor from seconds to the peer's unit: 1 for exactly "epoch_seconds", otherwise 1000,
// so a missing or unknown "time_format" means milliseconds. As these are the only two results,
// they also serve as exact keys of the listing cache, which therefore holds at most two entries.
double hubResponseTimeScale(const ValueDictionary& parameters) {
    const auto found = parameters.find("time_format");
    return found != parameters.end() && found->second.stringValue() == "epoch_seconds" ? 1.0 : 1000.0;
}
// Without a library the date is 0, which reaches the peer as a "mod_date" of 0 rather than as an
// error.
double hubResponseLibraryModified(const std::shared_ptr<KZMediaLibrary>& library) {
    return library ? library->lastModifiedDate().timeIntervalSince1970() : 0.0;
}
// Clamps dates before 1970 to 0 and drops the fraction instead of rounding. For example,
// 1700000000.75 seconds becomes 1700000000 at scale 1 and 1700000000750 at scale 1000.
Value hubResponseScaled(double seconds, double scale) {
    return Value(static_cast<long long>(static_cast<unsigned long long>(std::max(0.0, seconds * scale))));
}
// An absent date leaves its key out of the object altogether; no null or zero is written in its
// place. hubResponsePutText does the same for text.
void hubResponsePutDate(ValueDictionary& object, const char* key, const std::optional<NSDate>& date, double scale) {
    if (date) object[key] = hubResponseScaled(date->timeIntervalSince1970(), scale);
}
void hubResponsePutText(ValueDictionary& object, const char* key, const std::optional<std::string>& text) {
    if (text) object[key] = Value(*text);
}

// The serialised full listing of a library per time scale, kept until the library's modification date
// changes: peers poll it, and building it is the costly part of the answer.
struct HubListingCacheEntry {
    // Held weakly so that the cache doesn't keep a replaced library alive.
    std::weak_ptr<KZMediaLibrary> library;
    double modified = 0;
    NSData json;
};
std::mutex hubListingCacheMutex;
std::map<double, HubListingCacheEntry>& hubListingCache() {
    static std::map<double, HubListingCacheEntry> cache;
    return cache;
}
// A hit needs the same library object and exactly the same modification date. An expired weak
// pointer locks to null and so can't match a live library, even one created later at the same
// address. The bytes are copied out while the lock is held, so another response may replace the
// entry straight afterwards.
std::optional<NSData> hubListingCached(const std::shared_ptr<KZMediaLibrary>& library, double scale, double modified) {
    std::lock_guard lock(hubListingCacheMutex);
    const auto found = hubListingCache().find(scale);
    if (found == hubListingCache().end() || found->second.library.lock() != library || found->second.modified != modified)
        return std::nullopt;
    return found->second.json;
}
}  // namespace

namespace {
// A null connection, or a listener that isn't an HTTPConnection, makes the cast null and gives an
// empty address.
std::string hubResponsePeerAddress(HTTPResponseListener* connection) {
    const auto* http = dynamic_cast<HTTPConnection*>(connection);
    return http ? http->peerAddress() : "";
}
}  // namespace

// The peer address is taken here, while the connection is at hand, because connection_ may be
// cleared by connectionClosed before a handler runs.
KZMediaAPIHubResponse::KZMediaAPIHubResponse(std::string method, std::string uri, std::uint64_t contentLength,
                                             std::optional<NSData> requestBodyData, std::string requestBodyFilePath,
                                             HTTPResponseListener* connection, std::shared_ptr<KZHubServer> server,
                                             DispatchQueuePtr preparationQueue)
    : server_(std::move(server)),
      peerAddress_(hubResponsePeerAddress(connection)),
      connection_(connection),
      preparationQueue_(std::move(preparationQueue)),
      requestHTTPMethod_(std::move(method)),
      requestURLPath_(std::move(uri)),
      contentLength_(contentLength),
      requestBodyData_(std::move(requestBodyData)),
      requestBodyFilePath_(std::move(requestBodyFilePath)) {
    // Reads the member rather than the uri argument, which has already been moved from. It fills
    // requestAPIMethod_ and requestAPIParameters_, on which the dispatch and the handlers depend.
    mediaAPIMethod(requestAPIMethod_, requestAPIParameters_, requestURLPath_);
}

// Replaces the library for every later lookup. Passing null makes mediaLibrary() fall back to the
// shared one again; a handler that has already fetched its library keeps the old one.
void KZMediaAPIHubResponse::setMediaLibrary(std::shared_ptr<KZMediaLibrary> library) {
    std::lock_guard lock(hubResponseLibraryMutex);
    hubResponseInstalledLibrary() = std::move(library);
}

std::shared_ptr<KZMediaLibrary> KZMediaAPIHubResponse::mediaLibrary() {
    {
        // The lock covers only the look at the installed slot. It is released before the shared
        // library is asked for, so that call runs without holding up other users of the mutex.
        std::lock_guard lock(hubResponseLibraryMutex);
        if (hubResponseInstalledLibrary()) return hubResponseInstalledLibrary();
    }
    return KZMediaLibrary::sharedMediaLibrary();
}

// Must be called on an object already owned by a shared_ptr, because of shared_from_this. The
// closures hold self, which keeps the response alive until its answer is stored even if the
// connection lets go of it first.
void KZMediaAPIHubResponse::start() {
    auto self = shared_from_this();
    preparationQueue_->async([self] {
        self->processRequest([self](const Value& result, const NSErrorPtr& error) {
            // A handler that completed on the preparation queue itself is answered there at once.
            if (self->preparationQueue_->isCurrent()) return self->answer(result, error);
            // A handler may complete on another queue, such as the main one, so the result is
            // brought back here: JSON serialisation then happens on the preparation queue and not
            // on the queue that delivered the result.
            self->preparationQueue_->async([self, result, error] { self->answer(result, error); });
        });
    });
}

std::uint64_t KZMediaAPIHubResponse::responseLength() {
    std::lock_guard lock(answerMutex_);
    return responseData_.size();
}
std::uint64_t KZMediaAPIHubResponse::readOffset() {
    std::lock_guard lock(answerMutex_);
    return responseDataReadOffset_;
}
void KZMediaAPIHubResponse::setReadOffset(std::uint64_t offset) {
    std::lock_guard lock(answerMutex_);
    responseDataReadOffset_ = offset;
}
// Returns at most the bytes that are left and moves the offset by the number returned. With a
// 10-byte body and the offset at 8, a request for 4 bytes gives 2, leaves the offset at 10 and so
// finishes the reading.
NSData KZMediaAPIHubResponse::readBytesOfLength(std::size_t length) {
    std::lock_guard lock(answerMutex_);
    // setReadOffset accepts any value, so the offset may lie beyond the body. Without this test
    // the unsigned subtraction below would wrap to a huge count.
    if (responseDataReadOffset_ >= responseData_.size()) return {};
    const std::size_t count = std::min<std::uint64_t>(length, responseData_.size() - responseDataReadOffset_);
    const auto begin = responseData_.begin() + static_cast<std::ptrdiff_t>(responseDataReadOffset_);
    NSData piece(begin, begin + static_cast<std::ptrdiff_t>(count));
    responseDataReadOffset_ += count;
    return piece;
}
// An empty body counts as finished at once. That covers a 204 answer but also the time before any
// answer is stored, so this alone doesn't show that an answer exists.
bool KZMediaAPIHubResponse::isFinishedReading() {
    std::lock_guard lock(answerMutex_);
    return responseDataReadOffset_ >= responseData_.size();
}
bool KZMediaAPIHubResponse::holdsHeadersBack() {
    std::lock_guard lock(answerMutex_);
    return holdsHeadersBack_;
}
int KZMediaAPIHubResponse::statusCode() {
    std::lock_guard lock(answerMutex_);
    return responseStatus_;
}
std::map<std::string, std::string> KZMediaAPIHubResponse::extraHeaders() {
    std::lock_guard lock(answerMutex_);
    return responseHeaders_;
}
// Stops later notifications but not the work: a handler still running completes and stores its
// answer, and only the call to the connection is skipped.
void KZMediaAPIHubResponse::connectionClosed() {
    std::lock_guard lock(connectionLock_);
    connection_ = nullptr;
}
bool KZMediaAPIHubResponse::isDisconnected() {
    std::lock_guard lock(connectionLock_);
    return connection_ == nullptr;
}

// Body, status and headers change together under one lock, and holdsHeadersBack_ is cleared with
// them, so a reader that sees the headers released also sees the complete answer. The read offset
// is left as it is.
void KZMediaAPIHubResponse::respondWithStatus(int status, std::map<std::string, std::string> headers, NSData data) {
    {
        std::lock_guard lock(answerMutex_);
        responseData_ = std::move(data);
        responseStatus_ = status;
        responseHeaders_ = std::move(headers);
        holdsHeadersBack_ = false;
    }
    // answerMutex_ has been released by now, so a listener that reads the status or body from
    // inside the notification doesn't block on it. connectionLock_ is held through the call so
    // that connectionClosed can't clear the pointer between the test and the use.
    std::lock_guard lock(connectionLock_);
    if (connection_) connection_->notifyDataAvailable(this);
}

void KZMediaAPIHubResponse::respondWithErrorStatus(int status, const std::string& description) {
    if (description.empty()) return respondWithStatus(status, {}, {});
    respondWithStatus(status, {{"Content-Type", "text/plain"}}, NSData(description.begin(), description.end()));
}

// No value means 204 without a body. A value that is present but empty still gives 200 with the
// JSON content type.
void KZMediaAPIHubResponse::respondWithJSONData(const std::optional<NSData>& data) {
    if (!data) return respondWithStatus(204, {}, {});
    respondWithStatus(200, {{"Content-Type", "application/json;charset=UTF-8"}}, *data);
}

// The error is looked at first, and its code becomes the HTTP status, so handlers must build their
// errors with HTTP codes such as 400 or 404. Neither an error nor a result means success with
// nothing to say, answered as 204; updates and deletions end that way.
void KZMediaAPIHubResponse::answer(const Value& result, const NSErrorPtr& error) {
    if (error) return respondWithErrorStatus(static_cast<int>(error->code()), error->localizedDescription());
    if (result.isNone()) return respondWithJSONData(std::nullopt);
    NSErrorPtr failure;
    const std::string text = NSJSONSerialization::isValidJSONObject(result)
                                 ? NSJSONSerialization::stringWithJSONObject(result, false, &failure)
                                 : std::string();
    // Even an empty object serialises to "{}", so empty text can only mean that the value was not
    // valid JSON material or that serialising it failed.
    if (text.empty()) return respondWithErrorStatus(500, "JSON serialization failed");
    respondWithJSONData(NSData(text.begin(), text.end()));
}

// Splits a URI into the method name used for dispatch and its decoded parameters.
// "/webapi/media_info?since=5" gives "media_info" and since = "5"; "/status" gives "status". The
// localhost base serves only to make the path a full URL that can be parsed.
void KZMediaAPIHubResponse::mediaAPIMethod(std::string& method, ValueDictionary& parameters, const std::string& uri) {
    const std::string rooted = uri.empty() || uri[0] != '/' ? "/" + uri : uri;
    const NSURL url = NSURL::URLWithStringRelativeToURL(rooted, NSURL::URLWithString("http://localhost"));
    std::string path = url.path();
    // The 8 characters erased are the whole of "/webapi/", both slashes included, so what follows
    // starts without a slash. The next line handles paths that never had this prefix.
    for (std::size_t at; (at = path.find("/webapi/")) != std::string::npos;) path.erase(at, 8);
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    method = path;
    parameters.clear();
    for (const QueryPair& pair : queryPairs(url.query().value_or(""))) {
        // A name or value that can't be percent-decoded is kept in its raw form. Pairs without a
        // name are dropped, and when a name is repeated the last value wins.
        const std::string name = percentDecode(pair.name).value_or(pair.name);
        if (!name.empty()) parameters[name] = Value(percentDecode(pair.value).value_or(pair.value));
    }
}

// Reports both a missing body and unparsable JSON as code 400 with an empty Value. Callers may
// pass a null error pointer, but then can't tell the two cases apart.
Value KZMediaAPIHubResponse::JSONObjectFromJSONData(const std::optional<NSData>& data, NSErrorPtr* error) {
    if (!data) {
        if (error) *error = errorWithKZCode(400, "Request missing JSON data.");
        return Value();
    }
    NSErrorPtr parseError;
    Value object = NSJSONSerialization::JSONObjectWithData(*data, &parseError);
    if (object.isNone()) {
        if (error)
            *error = errorWithKZCode(400, "JSON deserialization failed: error=" +
                                              (parseError ? parseError->localizedDescription() : std::string("unknown")));
        return Value();
    }
    return object;
}

// Takes what lies between the first and the last slash: "media_info/42/url" gives "42", and an
// identifier that itself contains slashes stays whole. "media_info/url" has a single slash and
// "media_info//url" nothing between its two, so both give no value.
std::optional<std::string> KZMediaAPIHubResponse::extractAssetID(const std::string& apiMethod) {
    const auto first = apiMethod.find('/'), last = apiMethod.rfind('/');
    if (first == std::string::npos || last <= first + 1) return std::nullopt;
    return percentDecode(apiMethod.substr(first + 1, last - first - 1));
}

// Takes everything after the first slash, for methods without a trailing word: "media_info/42"
// gives "42". "media_info/" gives an empty string rather than no value, which is why callers test
// for both.
std::optional<std::string> KZMediaAPIHubResponse::extractAssetIDFromEnd(const std::string& apiMethod) {
    const auto first = apiMethod.find('/');
    if (first == std::string::npos) return std::nullopt;
    return percentDecode(apiMethod.substr(first + 1));
}

// The first matching line wins, and names are compared exactly, case included. "media_info/42/url"
// with GET reaches handleGetURL, while "media_info/42" with GET matches nothing and ends as 400.
void KZMediaAPIHubResponse::processRequest(Completion completion) {
    const std::string& http = requestHTTPMethod_;
    const std::string& api = requestAPIMethod_;
    auto begins = [&](const std::string& text) { return api.compare(0, text.size(), text) == 0; };
    // The length test comes first because the subtraction would wrap for a name shorter than the
    // suffix. begins needs no such test, as comparing a shorter name simply yields unequal.
    auto ends = [&](const std::string& text) {
        return api.size() >= text.size() && api.compare(api.size() - text.size(), text.size(), text) == 0;
    };
    if (api.empty()) return completion(Value(), errorWithKZCode(400, "Method name is empty."));
    if (http == "GET" && api == "status") return handleServiceStatus(completion);
    if (http == "GET" && api == "media_info/status") return handleGetLibraryStatus(completion);
    if (http == "GET" && api == "media_info") return handleGetAll(completion);
    if (http == "GET" && begins("media_info") && ends("url")) return handleGetURL(completion);
    if (http == "GET" && api == "media_files/upload_status") return handleGetResumeOffset(completion);
    if (http == "DELETE" && (begins("media_info") || begins("media_files"))) return handleDeleteFile(completion);
    if ((http == "POST" || http == "PUT") && begins("media_info")) return handleUpdateMetadata(completion);
    if (http == "POST" && api == "media_files/init") return handleInitializeUpload(completion);
    // The older init form: "chunked" on media_files itself, before there is an upload to name.
    if (http == "POST" && api == "media_files" && !requestAPIParameters_.count("upload_id") &&
        requestAPIParameters_.count("chunked"))
        return handleInitializeUpload(completion);
    // Must stay below the "chunked" test above, which uses the same verb and method name: placed
    // first, this line would take the older init requests as chunks.
    if (http == "POST" && api == "media_files") return handleUploadChunk(completion);
    if (http == "POST" && api == "media_files/images") return handleUploadImage(completion);
    if (http == "POST" && api == "media_files/commit") return handleUploadCommit(completion);
    completion(Value(), errorWithKZCode(400, "Unsupported API method."));
}

void KZMediaAPIHubResponse::handleServiceStatus(Completion completion) {
    std::string name = KZHubServer::deviceName();
    // The unauthenticated status never names the user's e-mail address.
    if (name.empty()) name = KZCloudDevice::cloudFriendlyName().value_or("") + "'s " + KZHubServer::deviceModel();
    completion(Value(ValueDictionary{{"instance_name", Value(name)},
                                     {"instance_type", Value("mobile")},
                                     {"instance_model", Value(KZHubServer::deviceModel())},
                                     {"instance_id", Value(server_->uiDeviceId())},
                                     {"version", Value(server_->hubServerVersion())}}),
               nullptr);
}

// Uses the same date and the same rounding as the full listing, so a peer can compare this cheap
// answer with the "mod_date" of the listing it holds.
void KZMediaAPIHubResponse::handleGetLibraryStatus(Completion completion) {
    const double scale = hubResponseTimeScale(requestAPIParameters_);
    completion(Value(ValueDictionary{{"mod_date", hubResponseScaled(hubResponseLibraryModified(hubResponseLibrary()), scale)}}),
               nullptr);
}

// Keys without a known value are left out, so peers must treat nearly all of them as optional. The
// modification date is passed in rather than read again, which keeps "mod_date" equal to the date
// under which handleGetAll caches the listing.
Value KZMediaAPIHubResponse::mediaItemsToDictionary(const std::vector<std::shared_ptr<KZMediaItem>>& items, double scale,
                                                    double libraryModifiedSeconds) {
    Value::Array results;
    for (const auto& item : items) {
        ValueDictionary object;
        const auto global = item->globalPersistentId();
        const auto fileSource = KZMediaAPIHelper::sourceIDForMediaItem(*item);
        // Sent only when the global identifier says something that the item's own source
        // identifier doesn't: it is left out when the two are equal or there is no global one.
        if (global && (!fileSource || *fileSource != *global)) object["source_id"] = Value(*global);
        if (global && global->rfind("ioscam://", 0) == 0)
            object["source"] = Value("ios_camera");
        else
            hubResponsePutText(object, "source",
                               KZMediaAPIHelper::sourceForKZMediaLocalFileOrigin(
                                   item->valueForProperty(KZMediaItemPropertyLocalFileOrigin).integerValue()));
        // The library's own identifier is preferred and the global one is the fallback. An item
        // with neither is still listed, but without an "id".
        const Value persistent = item->persistentId();
        if (persistent && !persistent.stringValue().empty())
            object["id"] = Value(persistent.stringValue());
        else if (global)
            object["id"] = Value(*global);
        hubResponsePutText(object, "title", item->title());
        object["image_url"] = Value(KZMediaAPIHelper::constructExternalImagePath(*item));
        hubResponsePutText(object, "file_name", item->assetFileName());
        if (const double position = item->lastPlayedPosition(); position != 0)
            object["resume_offset"] = Value(static_cast<long long>(static_cast<std::int32_t>(position * scale)));
        // Always in milliseconds, unlike "resume_offset" above, which follows the requested scale.
        // With "epoch_seconds", 90 seconds is sent as 90000 here but as 90 there. Zero is left out
        // in both cases.
        if (const double duration = item->playbackDuration(); duration != 0)
            object["duration"] = Value(static_cast<long long>(static_cast<std::int32_t>(duration * 1000)));
        if (const auto size = item->assetFileSize(); size != 0) object["file_size"] = Value(static_cast<long long>(size));
        hubResponsePutDate(object, "add_date", item->libraryInsertionDate(), scale);
        const Value release = item->valueForProperty(KZMediaItemPropertyReleaseDate);
        if (const NSDate* date = release.asDate()) object["create_date"] = hubResponseScaled(date->timeIntervalSince1970(), scale);
        hubResponsePutDate(object, "access_date", item->lastPlayedDate(), scale);
        hubResponsePutDate(object, "mod_date", item->lastModificationDate(), scale);
        hubResponsePutText(object, "video_format", KZMediaAPIHelper::hubVideoFormatForKZVideoCodec(item->videoCodecs()));
        hubResponsePutText(object, "audio_format", KZMediaAPIHelper::hubAudioFormatForKZAudioCodec(item->audioCodecs()));
        hubResponsePutText(object, "mime_type", KZMediaAPIHelper::hubMimeTypeForKZContainerFileType(item->containerFileType()));
        hubResponsePutText(object, "file_format",
                           KZMediaAPIHelper::hubFileFormatForKZContainerFileType(item->containerFileType()));
        // Any bit within the 0xFF00 mask makes the item a video, whatever the lower bits say.
        // handleGetAll selects items with the same mask.
        object["media_type"] = Value((item->mediaType() & 0xFF00) ? "video" : "audio");
        results.push_back(Value(std::move(object)));
    }
    // The whole listing goes out as one page, so "total" and "count" are the same and "start" is
    // 0.
    const long long count = static_cast<long long>(results.size());
    return Value(ValueDictionary{{"total", Value(count)},
                                 {"start", Value(0LL)},
                                 {"count", Value(count)},
                                 {"mod_date", hubResponseScaled(libraryModifiedSeconds, scale)},
                                 {"results", Value(std::move(results))}});
}

void KZMediaAPIHubResponse::handleGetAll(Completion completion) {
    const double scale = hubResponseTimeScale(requestAPIParameters_);
    auto library = hubResponseLibrary();
    // Read before the query runs. If the library changes meanwhile, its date moves past this one,
    // so the next request misses the cache and builds a new listing instead of reusing one that
    // may lack the change.
    const double modified = hubResponseLibraryModified(library);
    if (const auto since = requestAPIParameters_.find("since"); since != requestAPIParameters_.end()) {
        // Compared in the listing's own whole units: a peer that sends back the "mod_date" it was given
        // has seen the last change, even when that change lies a fraction of a unit later.
        if (since->second.doubleValue() < static_cast<double>(hubResponseScaled(modified, scale).integerValue()))
            return completion(Value(), errorWithKZCode(501, "Server does not provide incremental diffs. Force update of full hub contents."));
    }
    if (!library) return completion(Value(), errorWithKZCode(500, "GetAll query failed: no library"));
    // Bypasses the completion, since the kept bytes are already JSON. This still runs on the
    // preparation queue, where processRequest was called.
    if (auto cached = hubListingCached(library, scale, modified)) return respondWithJSONData(*cached);
    auto query = KZMediaQuery::queryForItemsWithMediaType(0xFF00, hubResponseLocalDevice, 27, "");
    auto self = shared_from_this();
    // The query's callback and the cache entry get only a weak reference, so neither prolongs the
    // library's life.
    std::weak_ptr<KZMediaLibrary> weakLibrary = library;
    library->executeQuery(query, [self, weakLibrary, completion, scale, modified](
                                     const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
        if (!results)
            return completion(Value(), errorWithKZCode(500, error ? "GetAll query failed: " + error->localizedDescription()
                                                                  : std::string("GetAll returned no results")));
        // An empty library is a valid, empty listing.
        std::vector<std::shared_ptr<KZMediaItem>> items;
        // Entities that aren't media items are skipped without an error.
        for (const auto& entity : *results)
            if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) items.push_back(item);
        const Value listing = mediaItemsToDictionary(items, scale, modified);
        // Serialising a large listing is moved off whichever queue delivered the query's results.
        // The text is sent directly because going through the completion would serialise the same
        // listing a second time; only failures of the query use the completion.
        self->preparationQueue_->async([self, weakLibrary, listing, scale, modified] {
            NSErrorPtr failure;
            const std::string text = NSJSONSerialization::stringWithJSONObject(listing, false, &failure);
            if (text.empty()) return self->respondWithErrorStatus(500, "JSON serialization failed");
            NSData json(text.begin(), text.end());
            {
                std::lock_guard lock(hubListingCacheMutex);
                hubListingCache()[scale] = HubListingCacheEntry{weakLibrary, modified, json};
            }
            self->respondWithJSONData(json);
        });
    });
}

// Calls the completion with either an item or an error, never both. A missing library, a failed
// query, an empty result and an entity of another type all become the same 404, and the query's
// own error isn't passed on. Only the first result counts.
void KZMediaAPIHubResponse::fetchMediaItemWithPersistentID(
    const std::string& identifier, std::function<void(std::shared_ptr<KZMediaItem>, NSErrorPtr)> completion) {
    auto library = hubResponseLibrary();
    auto notFound = [] { return errorWithKZCode(404, "Could not find media item in database."); };
    if (!library) return completion(nullptr, notFound());
    library->executeQuery(KZMediaQuery::queryForItemWithPersistentId(identifier, hubResponseLocalDevice),
                          [completion, notFound](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
                              std::shared_ptr<KZMediaItem> item;
                              if (results && !results->empty()) item = std::dynamic_pointer_cast<KZMediaItem>(results->front());
                              if (!item) return completion(nullptr, notFound());
                              completion(item, nullptr);
                          });
}

// Reports where to fetch an item's file, with its resume position and rotation.
// "media_info/42/url?profile=src" asks for item 42 at source quality. Everything in the request is
// checked before the library is queried, so unsupported options fail without a lookup.
void KZMediaAPIHubResponse::handleGetURL(Completion completion) {
    bool sourceQuality = false;
    // Stays at -1 when the request has no parameters at all, since the extraction below is then
    // skipped.
    long long maximumBitrate = -1;
    const auto& parameters = requestAPIParameters_;
    if (const auto delivery = parameters.find("delivery_type");
        delivery != parameters.end() && delivery->second.stringValue() != "download")
        return completion(Value(), errorWithKZCode(501, "Only download delivery is supported."));
    if (!parameters.empty()) {
        if (const auto profile = parameters.find("profile"); profile != parameters.end()) {
            if (profile->second.stringValue() != "src") return completion(Value(), errorWithKZCode(501, "Transcode is not supported."));
            sourceQuality = true;
        }
        NSErrorPtr error;
        maximumBitrate = KZHubServer::extractMaximumBitrateFromURLParameters(parameters, &error);
        if (error) return completion(Value(), errorWithKZCode(400, error->localizedDescription()));
    }
    const auto assetID = extractAssetID(requestAPIMethod_);
    if (!assetID || assetID->empty()) return completion(Value(), errorWithKZCode(400, "Could not extract asset id from method name."));
    fetchMediaItemWithPersistentID(*assetID, [completion, sourceQuality, maximumBitrate](std::shared_ptr<KZMediaItem> item, NSErrorPtr error) {
        if (!item) return completion(Value(), error);
        int rotation = KZClockwiseDegreeRotationFromMediaVideoOrientation(KZAVMediaUtils::orientationOfFirstVideoTrackForMediaItem(*item));
        // A file the platform's player does not open is read for its rotation directly.
        const NSURL asset = item->assetURL();
        // A negative rotation means that the media track gave none. The path must pass
        // isServableFilePath before the file is opened, so the order of these conditions matters.
        // If the file yields nothing either, -1 is what the peer receives.
        if (rotation < 0 && asset.isFileURL() && KZMediaFileHubResponse::isServableFilePath(asset.path()))
            rotation = KZHubClockwiseRotationOfVideoFile(asset.path()).value_or(-1);
        completion(Value(ValueDictionary{
                       {"url", Value(KZMediaAPIHelper::constructExternalPath(*item, sourceQuality, static_cast<int>(maximumBitrate)))},
                       {"resume_offset", Value(static_cast<long long>(static_cast<std::int32_t>(item->lastPlayedPosition() * 1000)))},
                       {"rotation", Value(static_cast<long long>(rotation))}}),
                   nullptr);
    });
}

// Applies the changes in a JSON object to one item and saves the library. The identifier and the
// body are checked before the move to the main queue, so a malformed request fails without
// touching the library.
void KZMediaAPIHubResponse::handleUpdateMetadata(Completion completion) {
    const auto assetID = extractAssetIDFromEnd(requestAPIMethod_);
    if (!assetID || assetID->empty()) return completion(Value(), errorWithKZCode(400, "Could not extract asset id from method name."));
    NSErrorPtr error;
    const Value object = JSONObjectFromJSONData(requestBodyData_, &error);
    if (error) return completion(Value(), error);
    auto self = shared_from_this();
    DispatchQueue::main()->async([self, assetID, object, completion] {
        fetchMediaItemWithPersistentID(*assetID, [object, completion](std::shared_ptr<KZMediaItem> item, NSErrorPtr failure) {
            if (!item) return completion(Value(), failure);
            // Unknown keys are ignored. A body that is valid JSON but not an object changes
            // nothing, yet still goes on to the save.
            if (const auto* fields = object.asDictionary()) {
                for (const auto& [key, value] : *fields) {
                    // Offsets arrive in milliseconds, and values up to 1000 are ignored, leaving
                    // the stored position as it was: 1000 has no effect, while 1500 sets 1.5
                    // seconds.
                    if (key == "resume_offset" && value.integerValue() >= 1001)
                        item->setLastPlayedPosition(static_cast<double>(value.integerValue()) / 1000.0);
                    else if (key == "access_date")
                        item->setLastPlayedDate(NSDate::dateWithTimeIntervalSince1970(value.doubleValue() / 1000.0));
                    else if (key == "title")
                        item->setValue(value, KZMediaItemPropertyTitle);
                }
            }
            auto library = hubResponseLibrary();
            if (!library) return completion(Value(), errorWithKZCode(500, "Error saving local database."));
            // The request is answered only once the save has finished, so a success means that the
            // change was stored. Success carries no result and becomes 204.
            library->saveWithCompletion([completion](const NSErrorPtr& saveError) {
                if (saveError) return completion(Value(), errorWithKZCode(500, "Error saving local database."));
                completion(Value(), nullptr);
            });
        });
    });
}

// Starts the lookup from the main queue, then lets the item's own device do the deletion. The
// device is found through the item's identifier for it, and an item whose device isn't known is
// answered as 404, like a missing item.
void KZMediaAPIHubResponse::handleDeleteFile(Completion completion) {
    const auto assetID = extractAssetIDFromEnd(requestAPIMethod_);
    if (!assetID || assetID->empty()) return completion(Value(), errorWithKZCode(400, "Could not extract asset id from method name."));
    auto self = shared_from_this();
    DispatchQueue::main()->async([self, assetID, completion] {
        fetchMediaItemWithPersistentID(*assetID, [completion](std::shared_ptr<KZMediaItem> item, NSErrorPtr failure) {
            if (!item) return completion(Value(), failure);
            if (item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue() != 2)
                return completion(Value(), errorWithKZCode(400, "Can only delete downloaded items."));
            auto device = KZDeviceManager::deviceManager()->deviceForIdentifier(item->deviceId().value_or(""));
            if (!device) return completion(Value(), errorWithKZCode(404, "Could not find media item in database."));
            // The library removes only files that lie in the app's folders: one it left (reached through a link
            // out of the home) is told, not answered as deleted.
            const NSURL asset = item->assetURL();
            // Taken before the deletion, so that the check afterwards doesn't depend on what is
            // left of the item. It stays empty for an asset that isn't a local file, which turns
            // that check off.
            const std::string stored = asset.isFileURL() ? asset.path() : std::string();
            device->deleteMediaItem(item, [completion, stored](const NSErrorPtr& error) {
                std::error_code ignored;
                // symlink_status looks at the link itself and not its target, so a link left
                // behind counts as present even if its target is gone. With the error_code
                // overload, a path whose status can't be read doesn't throw and counts as not
                // present.
                if (!error && !stored.empty() && std::filesystem::exists(std::filesystem::symlink_status(stored, ignored)))
                    return completion(Value(), errorWithKZCode(500, "Could not delete the media file."));
                completion(Value(), error);
            });
        });
    });
}
