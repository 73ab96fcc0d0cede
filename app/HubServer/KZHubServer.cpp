/*
 * Serves the library over HTTP and keeps the state its connections share: the access GUID, the
 * hosts that authenticated lately, the open uploads and the committed ones. A start fixes the
 * connection factory, interface and GUID before the socket listens; a stop undoes the listening
 * and forgets the hosts, but leaves the uploads alone. A request body is routed by
 * storageInfoForHTTPMethod, which finds the upload an earlier beginUpload entered and says which
 * chunk or file takes the bytes. Host table, upload tables, GUID and clock each have a mutex of
 * their own, and upload methods read the clock before they take the upload lock.
 */
#include "app/HubServer/KZHubServer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Device/KZDevice.h"
#include "app/HubServer/KZHubConnection.h"
#include "app/HubServer/KZMediaAPIHubResponse.h"
#include "platform/foundation/home_files.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/protected_credential_store.h"
#include "platform/network/http_server.h"
#include "platform/network/net_service_publisher.h"
#include "platform/uikit/ui_device.h"

namespace {
// Guards the pointer that installedHubServer returns; callers hold it for as long as they use that
// reference.
std::mutex sharedHubServerMutex;
std::shared_ptr<KZHubServer>& installedHubServer() {
    static std::shared_ptr<KZHubServer> server;
    return server;
}
constexpr double hubActiveHostWindowSeconds = 30.0;
constexpr std::size_t hubActiveHostLimit = 100;
constexpr double hubAccessGUIDRenewalSeconds = 86400.0;
// Seconds from 1 January 1970 to 1 January 2001, the epoch of the GUID's renewal stamp.
constexpr double hubReferenceDateOffset = 978307200.0;
constexpr double hubUploadDefaultMaxIdleSeconds = 86400.0;
// 128 KiB, the longest JSON body that storageInfoForHTTPMethod accepts.
constexpr std::uint64_t hubMemoryBodyLimit = 131072;
// A new file in the uploads' temporary folder.
std::string hubTemporaryFilePath() {
    // Only a name is made here, a new one on each call; the file itself does not exist yet when
    // the path is returned.
    const std::string folder = KZHubServer::temporaryUploadDirectory();
    // Made without following links; where that fails the upload's file cannot be opened, which its handler reports.
    if (const int fd = openFolderBelowHome(folder, true); fd >= 0) ::close(fd);
    return folder + "/" + KZUniqueIdentifier::generateUUIDForFilename();
}
// Either path is empty while the upload has received no such body, so empty ones are skipped.
void hubRemoveUploadFiles(const KZHubServerUploadItem& upload) {
    for (const std::string& path : {upload.temporaryMediaFilePath(), upload.temporaryImageFilePath()})
        if (!path.empty()) removeFileBelowHome(path);
}
}  // namespace

KZHubServer::KZHubServer()
    : http_(std::make_unique<HTTPServer>()),
      bonjourServiceName_(generatePublishedBonjourServiceNameWithDeviceName(deviceName())),
      uiDeviceId_(KZUniqueIdentifier::deviceIdentifierForVendor()) {}

// Repeats the steps of stop() instead of calling it: stop() may post a notification carrying
// shared_from_this(), which cannot be had once the last reference is gone.
KZHubServer::~KZHubServer() {
    clearServerIdleTimer();
    unsubscribeToNotifications();
    allowSleep();
    publisher_.reset();
    http_->stop();
}

std::shared_ptr<KZHubServer> KZHubServer::sharedServer() {
    // Held through creation, so two first callers get the same server. The mutex is not recursive:
    // neither the constructor nor subscribeToNotifications may call sharedServer().
    std::lock_guard lock(sharedHubServerMutex);
    auto& server = installedHubServer();
    if (!server) {
        server = std::make_shared<KZHubServer>();
        // Only a server made here is subscribed; one handed to setSharedServer is installed as it
        // is.
        server->subscribeToNotifications();
    }
    return server;
}

void KZHubServer::setSharedServer(std::shared_ptr<KZHubServer> server) {
    std::lock_guard lock(sharedHubServerMutex);
    installedHubServer() = std::move(server);
}

std::string KZHubServer::publishedBonjourServiceName() {
    return generatePublishedBonjourServiceNameWithDeviceName(deviceName());
}

std::string KZHubServer::deviceName() {
    // Zero-filled and one byte longer than the length passed on, so a host name that fills the
    // buffer still ends in a null.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return "mirovo";
    return host;
}

std::string KZHubServer::deviceModel() { return platform(*UIDevice::currentDevice()); }

std::string KZHubServer::bonjourServiceName() const { return bonjourServiceName_; }

std::string KZHubServer::pathWithoutParametersForRequestPath(const std::string& uri) {
    // A missing leading slash is added, and the base URL serves only to make the text parse:
    // "webapi/status?x=1" gives "/webapi/status", and an empty URI gives "/".
    const std::string rooted = uri.empty() || uri[0] != '/' ? "/" + uri : uri;
    const NSURL url = NSURL::URLWithStringRelativeToURL(rooted, NSURL::URLWithString("http://localhost"));
    return url.path();
}

long long KZHubServer::extractMaximumBitrateFromURLParameters(const ValueDictionary& parameters, NSErrorPtr* error) {
    if (error) *error = nullptr;
    const auto found = parameters.find("max_bitrate");
    if (found == parameters.end()) return -1;
    const long long value = found->second.integerValue();
    // Zero is ambiguous, so the text decides: "2500" returns 2500 here, "0" falls through to -1
    // without an error, and "abc" or "00" gives -1 with one. Negative values are returned
    // unchanged.
    if (value != 0) return value;
    const std::string text = found->second.stringValue();
    if (text != "0" && error)
        *error = errorWithKZCode(-1, "Unacceptable value " + text + " for parameter max_bitrate");
    return -1;
}

bool KZHubServer::isRunning() const { return http_->isListening(); }

bool KZHubServer::isAboutToStop() const {
    std::lock_guard lock(stateMutex_);
    return aboutToStop_;
}

void KZHubServer::setIsAboutToStop(bool aboutToStop) {
    std::lock_guard lock(stateMutex_);
    aboutToStop_ = aboutToStop;
}

int KZHubServer::listeningPort() const { return http_->boundPort(); }

std::size_t KZHubServer::numberOfConnections() const { return http_->numberOfConnections(); }

// The access GUID signs URL tokens, so it is kept with the credentials; a home of an earlier version
// kept it in the user defaults, from where it moves on its first read.
std::string KZHubServer::accessGUID() const {
    // Covers the read and the move from the defaults as one step. setAccessGUID takes the same
    // mutex, so it has to call this method before locking.
    std::lock_guard lock(accessGUIDMutex_);
    NSErrorPtr error;
    if (const auto stored = ProtectedCredentialStore::dataForServiceAndAccount(KZHubServerAccessGUIDCredentialService,
                                                                              KZHubServerAccessGUIDKey, &error))
        return std::string(stored->begin(), stored->end());
    // A failed read is not the same as nothing stored: going on to the defaults could write an old
    // GUID over the one that could not be read.
    if (error) return "";
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::string kept = defaults->stringForKey(KZHubServerAccessGUIDKey);
    if (kept.empty()) return "";
    // The copy in the defaults goes only after the credential store has taken the GUID. If that
    // fails, the GUID is still returned and the next read tries the move again.
    if (ProtectedCredentialStore::setDataForServiceAndAccount(NSData(kept.begin(), kept.end()),
                                                              KZHubServerAccessGUIDCredentialService, KZHubServerAccessGUIDKey)) {
        defaults->removeObjectForKey(KZHubServerAccessGUIDKey);
        defaults->synchronize();
    }
    return kept;
}

void KZHubServer::setAccessGUID(const std::string& guid) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Whole seconds since the 2001 epoch; 0 stands for never stamped. The stamp is kept as a
    // float, which near 700000000 moves in steps of 64 seconds, little against a day.
    const double renewed = std::trunc(defaults->floatForKey(KZHubServerAccessGUIDTimestampKey));
    const double current = now().timeIntervalSince1970() - hubReferenceDateOffset;
    // With a stamp of 700000000, a call at 700050000 keeps the stored GUID, while one at 700090000
    // is past the 86400 seconds and replaces it. A fresh stamp does not help when the GUID itself
    // is empty.
    if (renewed != 0 && current - renewed <= hubAccessGUIDRenewalSeconds && !accessGUID().empty()) return;
    {
        std::lock_guard lock(accessGUIDMutex_);
        NSErrorPtr error;
        if (!ProtectedCredentialStore::setDataForServiceAndAccount(NSData(guid.begin(), guid.end()),
                                                                   KZHubServerAccessGUIDCredentialService,
                                                                   KZHubServerAccessGUIDKey, &error)) {
            NSLog("Hub access GUID not stored: %s", error ? error->localizedDescription().c_str() : "");
            // The stamp stays as it was, so a GUID that was never stored does not count as
            // renewed.
            return;
        }
        // Otherwise accessGUID could later find the old copy and move it into the store.
        defaults->removeObjectForKey(KZHubServerAccessGUIDKey);
    }
    defaults->setFloat(static_cast<float>(current), KZHubServerAccessGUIDTimestampKey);
    defaults->synchronize();
}

bool KZHubServer::startServerBase(NSErrorPtr* error) { return http_->start(error); }

bool KZHubServer::start(NSErrorPtr* error) {
    // Returns false without touching the error: the conditions forbid a start, which is not a
    // failure of the socket.
    if (!shouldStartHubServer()) return false;
    const bool wasListening = http_->isListening();
    if (!wasListening) {
        // The factory is held by the HTTP server, which this object owns; a strong pointer in it
        // would form a cycle and keep both alive.
        std::weak_ptr<KZHubServer> weakSelf = std::static_pointer_cast<KZHubServer>(shared_from_this());
        http_->setConnectionFactory([weakSelf](const HTTPConnectionContext& context) -> std::shared_ptr<HTTPConnection> {
            return std::make_shared<KZHubConnection>(context, weakSelf.lock());
        });
        http_->setInterface(NSUserDefaults::standardUserDefaults()->stringForKey(KZHubServerInterfaceSetting));
        // Port 0 lets the system choose; listeningPort() tells the result once the server listens.
        http_->setPort(0);
        // Offered before listening, so that the first connection already finds a GUID. A restart
        // within a day keeps the old one, and URL tokens signed with it stay good.
        setAccessGUID(KZUniqueIdentifier::generateUUID());
        if (!startServerBase(error)) return false;
    }
    // Posted only when the server went from closed to listening; a second start returns true and
    // changes nothing.
    if (!wasListening) NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceHubInterfaceChangedNotification, Value(shared_from_this()));
    return true;
}

void KZHubServer::stop() {
    // Read first, because after http_->stop() there is no telling whether this call ended
    // anything.
    const bool wasListening = http_->isListening();
    clearServerIdleTimer();
    allowSleep();
    // The announcement goes before the socket, so that the name is not offered for a closed port.
    withdrawPublication();
    http_->stop();
    {
        // The lock ends with this block, so observers of the notification below may query the host
        // table.
        std::lock_guard lock(activeHostsLock_);
        hostIPAddressToLastEncounterTimestamp_.clear();
    }
    if (wasListening) NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceHubInterfaceChangedNotification, Value(shared_from_this()));
}

void KZHubServer::markHostAsAuthenticated(const std::string& address) {
    if (address.empty()) return;
    std::lock_guard lock(activeHostsLock_);
    // The clock is called with activeHostsLock_ held, so a clock set by setClock must not call
    // back into the host table.
    const NSDate current = now();
    auto& table = hostIPAddressToLastEncounterTimestamp_;
    // A known host is only stamped anew, which works even when the table is full.
    if (auto found = table.find(address); found != table.end()) {
        found->second = current;
        return;
    }
    // Expired entries are cleared only when a new host arrives. If 100 hosts remain after that,
    // the new one is not entered and isHostActive stays false for it.
    for (auto it = table.begin(); it != table.end();) {
        if (current.timeIntervalSince1970() - it->second.timeIntervalSince1970() > hubActiveHostWindowSeconds)
            it = table.erase(it);
        else
            ++it;
    }
    if (table.size() < hubActiveHostLimit) table.emplace(address, current);
}

bool KZHubServer::isHostActive(const std::string& address) const {
    std::lock_guard lock(activeHostsLock_);
    const auto found = hostIPAddressToLastEncounterTimestamp_.find(address);
    if (found == hostIPAddressToLastEncounterTimestamp_.end()) return false;
    // The age is tested again because an expired entry may still be in the table. Exactly 30
    // seconds still counts as active.
    return now().timeIntervalSince1970() - found->second.timeIntervalSince1970() <= hubActiveHostWindowSeconds;
}

void KZHubServer::setClock(Clock clock) {
    std::lock_guard lock(stateMutex_);
    clock_ = std::move(clock);
}

NSDate KZHubServer::now() const {
    Clock clock;
    {
        std::lock_guard lock(stateMutex_);
        // Copied so that the clock runs outside stateMutex_ and may itself call methods that take
        // it.
        clock = clock_;
    }
    return clock ? clock() : NSDate::date();
}

bool KZHubServer::hasRoomForUploadBytes(std::uint64_t length) {
    return KZDeviceStorageManager::remainingFileSystemSpaceInBytes() == 0 || length <= KZDeviceStorageManager::spaceAvailableForStorage();
}

KZHubServerUploadItemPtr KZHubServer::beginUpload(const std::string& client) {
    const NSDate current = now();
    std::lock_guard lock(uploadItemsLock_);
    // Done before counting, so uploads the client abandoned do not use up its limit.
    removeIdleUploadsLocked(current);
    const auto held = std::count_if(uploadItems_.begin(), uploadItems_.end(),
                                    [&](const auto& entry) { return entry.second->client() == client; });
    if (static_cast<std::size_t>(held) >= KZHubServerUploadsPerClientLimit) return nullptr;
    auto upload = std::make_shared<KZHubServerUploadItem>(KZUniqueIdentifier::generateUUID(), client);
    // Stamped before it enters the table, since the next sweep measures its idleness from this
    // time.
    upload->setLastActivity(current);
    uploadItems_[upload->uploadID()] = upload;
    return upload;
}

// The caller holds uploadItemsLock_ and passes the time in. Idle means strictly more than the
// limit: with the default, an upload untouched for 86400 seconds stays and one of 86401 goes.
void KZHubServer::removeIdleUploadsLocked(const NSDate& now) {
    const double current = now.timeIntervalSince1970();
    const Value limit = NSUserDefaults::standardUserDefaults()->objectForKey(KZHubServerUploadMaxIdleSetting);
    const double maxIdle = limit ? limit.doubleValue() : hubUploadDefaultMaxIdleSeconds;
    for (auto it = uploadItems_.begin(); it != uploadItems_.end();) {
        if (current - it->second->lastActivity().timeIntervalSince1970() <= maxIdle) {
            ++it;
            continue;
        }
        // Before the erase, because the entry holds the paths.
        hubRemoveUploadFiles(*it->second);
        it = uploadItems_.erase(it);
    }
    // Committed records age from their commit, and looking them up does not prolong them. They own
    // no files here, so dropping the entry is enough.
    std::erase_if(committedUploads_,
                  [&](const auto& entry) { return current - entry.second.committedAt.timeIntervalSince1970() > maxIdle; });
}

// Does not count as activity; a caller that goes on with the upload sets the time itself. Null
// also for an upload that this very call found idle.
KZHubServerUploadItemPtr KZHubServer::uploadItemForUploadID(const std::string& uploadID) {
    const NSDate current = now();
    std::lock_guard lock(uploadItemsLock_);
    removeIdleUploadsLocked(current);
    const auto found = uploadItems_.find(uploadID);
    return found == uploadItems_.end() ? nullptr : found->second;
}

// Drops the table entry only and leaves the temporary files to the caller; an unknown ID does
// nothing.
void KZHubServer::endUploadForUploadID(const std::string& uploadID) {
    std::lock_guard lock(uploadItemsLock_);
    uploadItems_.erase(uploadID);
}

// The caller must hold its own reference to the upload: the erase drops the table's, and the size
// and checksum are read after it. One lock covers both tables, so no lookup falls between them.
void KZHubServer::endCommittedUpload(const KZHubServerUploadItem& upload) {
    const NSDate current = now();
    std::lock_guard lock(uploadItemsLock_);
    uploadItems_.erase(upload.uploadID());
    committedUploads_[upload.uploadID()] = {upload.receivedMediaFileSize(), upload.checksum(), current};
}

std::optional<KZHubServerCommittedUpload> KZHubServer::committedUploadForUploadID(const std::string& uploadID) {
    const NSDate current = now();
    std::lock_guard lock(uploadItemsLock_);
    removeIdleUploadsLocked(current);
    const auto found = committedUploads_.find(uploadID);
    if (found == committedUploads_.end()) return std::nullopt;
    return found->second;
}

// Joined without a separator, so it relies on NSTemporaryDirectory() ending in a slash.
std::string KZHubServer::temporaryUploadDirectory() { return NSTemporaryDirectory() + "HubUploads"; }

void KZHubServer::removeFilesOfEarlierUploads() {
    std::error_code ignored;
    // Takes the folder itself as well; hubTemporaryFilePath makes it again. A missing folder is no
    // error, and it must run before the first upload of this run.
    std::filesystem::remove_all(temporaryUploadDirectory(), ignored);
}

std::optional<KZHubRequestStorageInfo> KZHubServer::storageInfoForHTTPMethod(const std::string& method, const std::string& uri,
                                                                             std::uint64_t contentLength,
                                                                             const std::optional<std::string>& contentType) {
    // Decided before the method and by the exact text, so any other spelling of the type goes on
    // to the upload rules. An empty JSON body is refused.
    if (contentType && *contentType == "application/json;charset=UTF-8") {
        if (contentLength < 1 || contentLength > hubMemoryBodyLimit) return std::nullopt;
        return KZHubRequestStorageInfo{};
    }
    if (method != "POST") return std::nullopt;
    std::string apiMethod;
    ValueDictionary parameters;
    KZMediaAPIHubResponse::mediaAPIMethod(apiMethod, parameters, uri);
    const auto id = parameters.find("upload_id");
    auto upload = id == parameters.end() ? nullptr : uploadItemForUploadID(id->second.stringValue());
    if (!upload) return std::nullopt;
    // Even a body refused further down keeps the upload from going idle.
    upload->setLastActivity(now());
    // What uploads write is bounded by the free space that transfers leave: a body that does not fit is not
    // stored, and its handler says why.
    if (!hasRoomForUploadBytes(contentLength)) return std::nullopt;
    if (apiMethod == "media_files") {
        const auto offset = parameters.find("offset");
        const std::uint64_t chunkOffset = offset == parameters.end() ? 0 : static_cast<std::uint64_t>(offset->second.integerValue());
        // Set by the first chunk and kept, so all chunks of the upload share one file.
        if (upload->temporaryMediaFilePath().empty())
            upload->setTemporaryMediaFilePath(hubTemporaryFilePath());
        // Checked before beginChunk, so a chunk out of place opens nothing. A request without
        // "offset" counts as starting at 0.
        if (!upload->isExpectedChunkOffset(chunkOffset)) return std::nullopt;
        KZHubRequestStorageInfo info;
        info.writeToFile = true;
        info.chunk = upload->beginChunk();
        info.chunkUpload = upload;
        return info;
    }
    if (apiMethod == "media_files/images") {
        KZHubRequestStorageInfo info;
        info.writeToFile = true;
        info.filePath = hubTemporaryFilePath();
        // Only the last thumbnail counts: the one it replaces goes.
        if (const std::string replaced = upload->temporaryImageFilePath(); !replaced.empty()) removeFileBelowHome(replaced);
        // Recorded on the upload so that the idle sweep can remove the file later.
        upload->setTemporaryImageFilePath(info.filePath);
        return info;
    }
    return std::nullopt;
}
