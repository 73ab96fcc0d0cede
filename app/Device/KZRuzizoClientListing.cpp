// The storage drive's listing (folder by folder from "/", each folder once) and its ping. Each answer
// is read by a parser of its own, so a ping answered during a listing never reaches the listing.

#include <algorithm>
#include <cctype>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZHubContentResult.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/Device/KZRuzizoClient.h"
#include "app/Device/KZXMLParser.h"
#include "app/MediaSupport/KZAVMediaUtils.h"

namespace {

constexpr double kRuzizoListingTimeout = 15;
const char* const kBusyText = "Storage is busy, please disconnect from USB to access your videos.";

// A parser delegate that hands the outcome of one answer to blocks.
class RuzizoAnswerReader : public KZXMLParserDelegate {
public:
    using Finished = std::function<void(const KZXMLEntries&, const std::string&, long)>;
    using Failed = std::function<void(const NSErrorPtr&)>;
    RuzizoAnswerReader(Finished finished, Failed failed) : finished_(std::move(finished)), failed_(std::move(failed)) {}
    void parsingFinished(const KZXMLEntries& results, const std::string& dir, long errCode) override {
        finished_(results, dir, errCode);
    }
    void parsingFailed(const NSErrorPtr& error) override { failed_(error); }

private:
    Finished finished_;
    Failed failed_;
};

void parseRuzizoAnswer(const NSData& data, const std::string& key, const std::string& dir, RuzizoAnswerReader::Finished finished,
                       RuzizoAnswerReader::Failed failed) {
    KZXMLParser parser(std::make_shared<RuzizoAnswerReader>(std::move(finished), std::move(failed)));
    parser.parseData(data, key, dir);
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : lowercased(name.substr(dot + 1));
}

// The path of a WebDAV href as sent (escapes kept): only the path counts, whatever host it names.
std::string hrefEncodedPath(const std::string& href) {
    if (!href.empty() && href.front() == '/') return href;
    NSURL url = NSURL::URLWithString(href);
    return url ? url.percentEncodedPath() : "";
}

std::string decodedPath(const std::string& encoded) {
    std::string path = stringByReplacingPercentEscapes(encoded).value_or("");
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string lastComponent(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutLastComponent(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joinedPath(const std::string& folder, const std::string& component) {
    if (folder.empty()) return component;
    return folder.back() == '/' ? folder + component : folder + "/" + component;
}

// A folder to list: an absolute path on the drive without a ".." component, NUL or control characters.
bool isListableFolder(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    if (std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20; })) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

bool booleanText(const std::string& text) {
    const std::string lower = lowercased(text);
    return lower == "true" || lower == "1" || lower == "yes";
}

NSErrorPtr requestError(int status, const NSErrorPtr& error) {
    return errorWithKZCode(status, error ? error->localizedDescription() : std::string("Ping failed"));
}

}  // namespace

// ---- Ping ----

void KZRuzizoClient::executeAuthorizedServicePing(PingCompletion completion, double timeout) {
    const bool webDAV = isWebDAV_;
    sendStatusRequest(timeout, DispatchQueue::main(),
                      [completion, webDAV](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                                           const NSData& data) {
                          if (!completion) return;
                          const int status = response ? response->statusCode() : 0;
                          if (status != 200 && status != 207) return completion(false, requestError(status, error));
                          if (webDAV) return completion(true, nullptr);
                          parseRuzizoAnswer(
                              data, "errmsg", "/",
                              [completion](const KZXMLEntries& entries, const std::string&, long errCode) {
                                  if (errCode == 0) return completion(true, nullptr);
                                  std::string message = errCode == 116 ? kBusyText : "Unknown Rezari error.";
                                  if (!entries.empty() && entries[0].has("errmsg")) message = entries[0].text("errmsg");
                                  completion(false, errorWithKZCode(errCode, message));
                              },
                              [completion](const NSErrorPtr& parseError) { completion(false, parseError); });
                      });
}

// ---- Listing ----

void KZRuzizoClient::retrieveHubContent(ContentCompletion completion, bool, std::int64_t, std::int64_t) {
    auto self = std::static_pointer_cast<KZRuzizoClient>(shared_from_this());
    DispatchQueue::main()->async([self, completion] {
        const bool running = !self->completedHubContentsBlocks_.empty();
        self->completedHubContentsBlocks_.push_back(completion);
        // A listing asked for while one runs is answered with that one.
        if (running) return;
        self->mediaItems_.clear();
        self->groupsDictionary_.clear();
        self->pendingDirsToScan_.clear();
        self->listedDirs_.clear();
        self->queueFolder("/");
        self->addMediaForDir("/");
    });
}

void KZRuzizoClient::queueFolder(const std::string& dir) {
    // Each folder is listed once per listing, so a folder reported again (a link loop) ends.
    if (!listedDirs_.insert(dir).second) return;
    pendingDirsToScan_.push_back(dir);
}

void KZRuzizoClient::addMediaForDir(const std::string& dir) {
    auto self = std::static_pointer_cast<KZRuzizoClient>(shared_from_this());
    const NSURL url = isWebDAV_ ? constructWebDAPRequestURL(dir) : constructAPIRequestURL(std::nullopt);
    const std::string body = isWebDAV_ ? webDAVRequestBody() : constructXMLStringForDir(dir, "getDir");
    postXML(url, body, kRuzizoListingTimeout, dispatchQueue_,
            [self, dir](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error, const NSData& data) {
                DispatchQueue::main()->async([self, dir, response, error, data] { self->listingAnswered(dir, response, error, data); });
            });
}

void KZRuzizoClient::listingAnswered(const std::string& dir, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                                     const NSData& data) {
    if (completedHubContentsBlocks_.empty()) return;
    const int status = response ? response->statusCode() : 0;
    if ((status != 200 && status != 207) || data.empty()) {
        return finishListing(nullptr, mediaAPIError("", status, error ? error->localizedDescription() : "Ping failed"));
    }
    auto self = std::static_pointer_cast<KZRuzizoClient>(shared_from_this());
    parseRuzizoAnswer(
        data, isWebDAV_ ? "d:response" : "entry", dir,
        [self](const KZXMLEntries& entries, const std::string& listed, long errCode) { self->listingParsed(entries, listed, errCode); },
        [self](const NSErrorPtr& parseError) { self->finishListing(nullptr, parseError); });
}

void KZRuzizoClient::listingParsed(const KZXMLEntries& entries, const std::string& dir, long errCode) {
    pendingDirsToScan_.erase(std::remove(pendingDirsToScan_.begin(), pendingDirsToScan_.end(), dir), pendingDirsToScan_.end());
    if (completedHubContentsBlocks_.empty()) return;
    ruzizoDataToMediaItems(entries, dir);
    if (!pendingDirsToScan_.empty()) return addMediaForDir(pendingDirsToScan_.front());
    auto result = std::make_shared<KZHubContentResult>();
    result->mediaItems = mediaItems_;
    for (const auto& [folder, group] : groupsDictionary_) result->mediaItemGroups.emplace_back(group);
    finishListing(result, errCode != 0 ? errorWithKZCode(errCode, std::string("Rezari device error.")) : nullptr);
}

void KZRuzizoClient::finishListing(const std::shared_ptr<KZHubContentResult>& result, const NSErrorPtr& error) {
    auto completions = std::move(completedHubContentsBlocks_);
    completedHubContentsBlocks_.clear();
    mediaItems_.clear();
    groupsDictionary_.clear();
    pendingDirsToScan_.clear();
    listedDirs_.clear();
    for (const auto& completion : completions) {
        if (completion) completion(result, error);
    }
}

bool KZRuzizoClient::isDirectory(const KZXMLEntries::Entry& entry) const {
    if (isWebDAV_) return entry.text("d:getcontenttype") == "text/directory";
    return booleanText(entry.text("is_dir"));
}

void KZRuzizoClient::ruzizoDataToMediaItems(const KZXMLEntries& entries, const std::string& dir) {
    bool ownEntrySkipped = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const KZXMLEntries::Entry entry = entries[i];
        if (isDirectory(entry)) {
            std::string folder;
            if (isWebDAV_) {
                // The first folder of a WebDAV answer is the listed folder itself.
                if (!ownEntrySkipped) {
                    ownEntrySkipped = true;
                    continue;
                }
                folder = decodedPath(hrefEncodedPath(entry.text("d:href")));
            } else {
                const std::string name = entry.text("path");
                if (name.empty() || name.find('/') != std::string::npos) continue;
                folder = joinedPath(dir, name);
            }
            if (isListableFolder(folder)) queueFolder(folder);
            continue;
        }
        ValueDictionary properties = createKZMediaItemDictionaryFromRuzizoObject(entry);
        if (properties.empty()) continue;
        if (auto item = KZMediaItem::mediaItemWithProperties(properties)) mediaItems_.emplace_back(item);
    }
}

ValueDictionary KZRuzizoClient::createKZMediaItemDictionaryFromRuzizoObject(const KZXMLEntries::Entry& entry) {
    std::string name, folder, picture, size, modification;
    std::optional<std::int64_t> containerType;
    if (isWebDAV_) {
        const std::string encoded = hrefEncodedPath(entry.text("d:href"));
        name = lastComponent(encoded);
        folder = withoutLastComponent(decodedPath(encoded));
        size = entry.text("d:getcontentlength");
        modification = entry.text("d:getlastmodified");
        if (entry.has("d:getcontenttype")) {
            containerType = KZMediaAPIHelper::kzContainerFileTypeForHubMimeType(entry.text("d:getcontenttype"));
        }
    } else {
        name = entry.text("path");
        folder = entry.text("file_dir");
        picture = entry.text("thumbnail");
        size = entry.text("bytes");
        modification = entry.text("modified");
    }
    if (name.empty() || !KZAVMediaUtils::supportedMediaFileExtensions().count(extensionOf(name))) return {};
    if (!isListableFolder(folder)) return {};
    const std::string deviceID = identifier();
    ValueDictionary properties{
        {KZMediaItemPropertyDeviceID, Value(deviceID)},
        {KZMediaItemPropertyTitle, Value(name)},
        {KZMediaItemPropertyAssetFileName, Value(name)},
        {KZMediaItemPropertyMediaType, Value(std::int64_t{0x8000})},
        {KZMediaItemPropertyLocalFileLocation, Value(std::int64_t{2})},
        {KZMediaItemPropertyLocalFileOrigin, Value(std::int64_t{1})},
    };
    std::optional<NSDate> modDate;
    if (!modification.empty()) {
        if (isWebDAV_) {
            modDate = dateFromRFC1123String(modification);
        } else {
            modDate = NSDate::dateWithTimeIntervalSince1970(std::strtod(modification.c_str(), nullptr));
        }
    }
    if (modDate) properties[KZMediaItemPropertyLastModificationDate] = Value(*modDate);
    if (containerType) properties[KZMediaItemPropertyContainerFileType] = Value(*containerType);
    const std::string filePath = folder + "/" + name;
    auto group = KZMediaAPIClient::createKZMediaItemGroupFromFilePath(filePath, &groupsDictionary_, deviceID, modDate);
    if (group && group->persistentId()) properties[KZMediaItemPropertyGroupIDs] = Value(ValueArray{group->persistentId()});
    const std::string encodedPath = isWebDAV_ ? URLPathEncodedString(folder) + "/" + name : URLPathEncodedString(filePath);
    const bool hasSize = !size.empty();
    const std::uint64_t bytes = hasSize ? std::strtoull(size.c_str(), nullptr, 10) : 0;
    if (hasSize) {
        if (auto source = KZMediaAPIHelper::sourceIDForFileSize(bytes, name)) {
            properties[KZMediaItemPropertyPersistentID] = Value(*source);
            properties[KZMediaItemPropertyGlobalPersistentID] = Value(*source);
        }
    }
    properties[KZMediaItemPropertyAssetURL] = Value(NSURL::URLWithString("pchub://" + deviceID + encodedPath));
    auto device = device_.lock();
    auto stripSlash = [](std::string path) {
        if (!path.empty() && path.front() == '/') path.erase(0, 1);
        return path;
    };
    NSURL artwork;
    if (!isWebDAV_ && !picture.empty()) {
        artwork = KZMediaAPIClient::hubArtworkURLForDefaultPath(stripSlash(picture), std::nullopt, Value(), device, "");
    } else if (!KZAVMediaUtils::supportedVideoFileExtensionsVortane().count(extensionOf(name))) {
        artwork = KZMediaAPIClient::hubArtworkURLForDefaultPath(stripSlash(encodedPath), std::nullopt, Value(), device, "rvd");
    }
    if (artwork) properties[KZMediaItemPropertyArtworkURL] = Value(artwork);
    if (hasSize) properties[KZMediaItemPropertyAssetFileSize] = Value(static_cast<std::int64_t>(bytes));
    return properties;
}
