/*
 * Answers HTTP requests as a media server or a phone would, from libraries described by little
 * more than an identifier, a base path and an item count. The responder given to the peer is
 * respond, which hands phone uploads to the upload receiver, answers the status path itself, and
 * otherwise matches the path to a library and passes the remainder to respondForLibrary. Items are
 * not stored: their ids, JSON and file bytes are computed on demand, and only changed titles are
 * kept. The setters and the answering code share one mutex, so a new setting applies to requests
 * answered after it.
 */
#include "tests/support/loopback_media_server_peer.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/foundation/json.h"
#include "tests/support/loopback_query.h"

namespace {

// Both the listed file_size and the length of fileBytes come from here, so a listing and its
// download agree. It must stay above zero, because fileAnswer uses the size minus one as the last
// offset.
constexpr std::size_t kItemFileSize = 1000;
constexpr const char* kPhoneUploadPath = "/media_files";

// "/users/ann/" becomes "users/ann", so callers add the slashes themselves however the base path
// was written.
std::string trimmedBasePath(std::string path) {
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

LoopbackMediaServerPeer::LoopbackMediaServerPeer(std::string type, std::string instanceID, std::string instanceName)
    : type_(std::move(type)), instanceID_(std::move(instanceID)), instanceName_(std::move(instanceName)) {
    // Created before the responder is set, because respond dereferences uploads_ for a phone's
    // upload paths.
    uploads_ = std::make_unique<LoopbackChunkedUploadReceiver>(peer_, kPhoneUploadPath);
    peer_.setResponder([this](const LoopbackMediaAPIRequest& request) { return respond(request); });
}

LoopbackMediaServerPeer::LoopbackMediaServerPeer(std::string type, std::string instanceID, std::string instanceName,
                                                 const std::string& address)
    : type_(std::move(type)), instanceID_(std::move(instanceID)), instanceName_(std::move(instanceName)), peer_(address, 0) {
    uploads_ = std::make_unique<LoopbackChunkedUploadReceiver>(peer_, kPhoneUploadPath);
    peer_.setResponder([this](const LoopbackMediaAPIRequest& request) { return respond(request); });
}

LoopbackMediaServerPeer::~LoopbackMediaServerPeer() {
    // The responder captures this, so it is taken off before the members it reads are destroyed.
    peer_.setResponder(nullptr);
}

void LoopbackMediaServerPeer::setLibraries(std::vector<Library> libraries) {
    std::lock_guard lock(mutex_);
    libraries_ = std::move(libraries);
}

void LoopbackMediaServerPeer::setPageLimit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    // A limit of 0 gives empty pages, while a desktop listing still reports the full total.
    pageLimit_ = limit;
}

// The trailing slash keeps the library at "/users/ann/" from matching "/users/anna/media_info".
std::string LoopbackMediaServerPeer::prefixOf(const Library& library) const {
    if (type_ == "mobile") return "/";
    return "/" + trimmedBasePath(library.basePath) + "/";
}

// Compares the whole path, so requests below media_info/, such as the status or an item's url, are
// left out. For a phone basePath is ignored.
std::vector<std::string> LoopbackMediaServerPeer::listings(const std::string& basePath) const {
    const std::string path = type_ == "mobile" ? "/media_info" : "/" + trimmedBasePath(basePath) + "/media_info";
    std::vector<std::string> targets;
    for (const auto& request : peer_.requests()) {
        if (request.path == path) targets.push_back(request.target);
    }
    return targets;
}

namespace {

// Going through the serializer escapes the title, which after a rename is text taken from a
// request.
std::string itemJSONTitled(const std::string& id, const std::string& title) {
    return NSJSONSerialization::stringWithJSONObject(Value(ValueDictionary{{"id", Value(id)},
                                                                           {"media_type", Value("video")},
                                                                           {"title", Value(title)},
                                                                           {"file_name", Value(id + ".mp4")},
                                                                           {"file_size", Value(static_cast<long long>(kItemFileSize))},
                                                                           {"status", Value("active")}}));
}

}  // namespace

// itemJSON("lib", 3) gives the id "lib-3", the title "Clip lib-3" and the file "lib-3.mp4".
// respondForLibrary recognises a library's items by the same identifier and dash, so the two must
// change together.
std::string LoopbackMediaServerPeer::itemJSON(const std::string& library, std::size_t index) {
    const std::string id = library + "-" + std::to_string(index);
    return itemJSONTitled(id, "Clip " + id);
}

std::map<std::string, std::string> LoopbackMediaServerPeer::renamedTitles() const {
    std::lock_guard lock(mutex_);
    return renamedTitles_;
}

// Each byte depends on the id's hash and its offset, so a comparison can reveal a wrong range or a
// mixed-up file. With a hash of 0, byte 1 is 131 and byte 7 is 917 + 1 = 918, cut to 150. The i /
// 7 term breaks the 256-byte cycle that i * 131 alone would have. std::hash promises equal results
// only within one run, so compute expected bytes rather than storing them.
std::string LoopbackMediaServerPeer::fileBytes(const std::string& itemID) {
    std::string bytes(kItemFileSize, '\0');
    const std::size_t seed = std::hash<std::string>{}(itemID);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((seed + i * 131 + i / 7) & 0xFF);
    return bytes;
}

void LoopbackMediaServerPeer::setArtwork(ArtworkMaker maker, std::string contentType) {
    std::lock_guard lock(mutex_);
    artwork_ = std::move(maker);
    artworkContentType_ = std::move(contentType);
}

void LoopbackMediaServerPeer::cutNextFileAnswerAfter(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    cutNextFileAnswer_ = bytes;
}

// Runs with mutex_ already held by respond, so it must not lock it again.
LoopbackMediaAPIAnswer LoopbackMediaServerPeer::fileAnswer(const std::string& itemID, const LoopbackMediaAPIRequest& request) {
    const std::string bytes = fileBytes(itemID);
    LoopbackMediaAPIAnswer file;
    file.headers = {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}, {"ETag", "\"" + itemID + "\""}};
    std::size_t first = 0;
    std::size_t last = bytes.size() - 1;
    const std::string range = request.header("range");
    if (range.rfind("bytes=", 0) == 0) {
        const std::size_t dash = range.find('-');
        first = std::stoul(range.substr(6, dash - 6));
        // "bytes=100-199" gives 100 and 199, "bytes=990-" keeps the last offset 999, and
        // "bytes=0-5000" is clipped to 999.
        if (dash != std::string::npos && dash + 1 < range.size()) last = std::min(last, std::stoul(range.substr(dash + 1)));
        // "bytes=1000-" lands here, as 1000 is past 999. Returning now also leaves a pending cut
        // for the next answer that has a body.
        if (first > last) {
            file.status = 416;
            file.headers.emplace_back("Content-Range", "bytes */" + std::to_string(bytes.size()));
            return file;
        }
        file.status = 206;
        file.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                       std::to_string(bytes.size()));
    }
    // Both ends are inclusive, hence the + 1: 100 to 199 is 100 bytes.
    file.body = bytes.substr(first, last - first + 1);
    // Takes the pending cut and clears it in one step, so it affects a single answer.
    file.cutAfterBytes = std::exchange(cutNextFileAnswer_, std::nullopt);
    return file;
}

std::optional<LoopbackMediaAPIAnswer> LoopbackMediaServerPeer::respond(const LoopbackMediaAPIRequest& request) {
    const std::string uploadPath = kPhoneUploadPath;
    // Uploads are answered before the lock is taken, so the receiver works without holding mutex_.
    if (type_ == "mobile" && request.path.compare(0, uploadPath.size(), uploadPath) == 0) return uploads_->answer(request);
    std::lock_guard lock(mutex_);
    const std::string statusPath = type_ == "mobile" ? "/status" : "/webapi/status";
    if (request.method == "GET" && request.path == statusPath) {
        std::string libraries;
        for (const auto& library : libraries_) {
            libraries += (libraries.empty() ? "" : ",") + std::string(R"({"instance_id":")") + library.identifier +
                         R"(","instance_name":")" + library.name + R"(","base_url":")" + library.basePath + R"("})";
        }
        return LoopbackMediaAPIAnswer::json(200, R"({"instance_id":")" + instanceID_ + R"(","instance_name":")" +
                                                     instanceName_ + R"(","instance_type":")" + type_ +
                                                     R"(","instance_model":"Test model","libraries":[)" + libraries + "]}");
    }
    for (const auto& library : libraries_) {
        const std::string prefix = prefixOf(library);
        if (request.path.compare(0, prefix.size(), prefix) != 0) continue;
        // No answer means the request is not for this library's items, so the search goes on:
        // libraries sharing a base path are told apart by the identifier in the item id.
        if (auto answer = respondForLibrary(library, request.path.substr(prefix.size()), request)) return answer;
        // A phone's prefix "/" matches for each library, so stopping here keeps it to the first
        // one.
        if (type_ == "mobile") break;
    }
    return std::nullopt;
}

// Expects mutex_ to be held; rest is the path after the library's prefix, with no leading slash.
std::optional<LoopbackMediaAPIAnswer> LoopbackMediaServerPeer::respondForLibrary(const Library& library, const std::string& rest,
                                                                                 const LoopbackMediaAPIRequest& request) {
    const std::string item = library.identifier + "-";
    // "media_info/" is 11 characters, so the id starts at 11, and a further slash there means a
    // path below the item, not a rename.
    if (request.method == "POST" && rest.rfind("media_info/" + item, 0) == 0 && rest.find('/', 11) == std::string::npos) {
        const Value title = NSJSONSerialization::JSONObjectWithString(request.body)["title"];
        if (!title.isString()) return LoopbackMediaAPIAnswer::json(400, R"({"error":"title"})");
        renamedTitles_[rest.substr(11)] = title.stringValue();
        return LoopbackMediaAPIAnswer::json(200, "{}");
    }
    if (request.method != "GET") return std::nullopt;
    if (rest == "media_info/status") return LoopbackMediaAPIAnswer::json(200, R"({"mod_date":7})");
    // A listed item's download URL, and its file: as many bytes as the listing says.
    if (rest.rfind("media_info/" + item, 0) == 0 && rest.size() > 15 && rest.compare(rest.size() - 4, 4, "/url") == 0) {
        // The 15 is the 11 of "media_info/" plus the 4 of "/url": "media_info/lib-3/url" leaves
        // "lib-3".
        const std::string id = rest.substr(11, rest.size() - 15);
        return LoopbackMediaAPIAnswer::json(200, R"({"url":")" + prefixOf(library) + "files/" + id + R"(.mp4"})");
    }
    if (rest.rfind("files/" + item, 0) == 0 && rest.size() > 10 && rest.compare(rest.size() - 4, 4, ".mp4") == 0) {
        return fileAnswer(rest.substr(6, rest.size() - 10), request);
    }
    const auto query = loopbackQueryOf(request.target);
    // Until setArtwork gives a function, artwork_ is empty and an image request ends without an
    // answer.
    if (rest == "image" && artwork_) {
        LoopbackMediaAPIAnswer image;
        image.headers = {{"Content-Type", artworkContentType_}};
        // The maker runs under mutex_, so it must not call this object's locking methods. Negative
        // sizes become 0 before the cast, which would otherwise make them huge.
        image.body = artwork_(static_cast<unsigned>(std::max(0LL, loopbackQueryNumber(query, "width", 0))),
                              static_cast<unsigned>(std::max(0LL, loopbackQueryNumber(query, "height", 0))));
        return image;
    }
    if (rest != "media_info") return std::nullopt;
    const long long start = std::max(0LL, loopbackQueryNumber(query, "start", 0));
    const long long asked = std::max(0LL, loopbackQueryNumber(query, "count", 100000));
    const long long total = static_cast<long long>(library.items);
    const long long limit = std::min(asked, static_cast<long long>(pageLimit_));
    std::string results;
    long long listed = 0;
    // With 120 items and a page limit of 50, start=100 and count=100 list items 100 to 119, so
    // count is 20 and total 120. A start past the end gives an empty page.
    for (long long i = start; i < total && listed < limit; ++i, ++listed) {
        const std::string id = item + std::to_string(i);
        const auto renamed = renamedTitles_.find(id);
        std::string entry = renamed == renamedTitles_.end() ? itemJSON(library.identifier, static_cast<std::size_t>(i))
                                                             : itemJSONTitled(id, renamed->second);
        // Inserted before the entry's closing brace, so the text must end with that brace.
        if (artwork_) entry.insert(entry.size() - 1, R"(,"image_url":"/image?id=)" + id + "\"");
        results += (results.empty() ? "" : ",") + entry;
    }
    // A phone sends the bare array, without the start, count and total a desktop client can page
    // by.
    if (type_ == "mobile") return LoopbackMediaAPIAnswer::json(200, "[" + results + "]");
    return LoopbackMediaAPIAnswer::json(200, R"({"results":[)" + results + R"(],"start":)" + std::to_string(start) +
                                                 R"(,"count":)" + std::to_string(listed) + R"(,"total":)" +
                                                 std::to_string(total) + "}");
}
