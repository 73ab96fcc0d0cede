/*
 * Plays a cloud media library over a loopback HTTP peer, so tests can script its state and read
 * back what a client sent. Setters and accessors lock mutex_ around the shared library state; the
 * peer hands requests to respond, which holds the same mutex while it routes them to handlers that
 * take no lock of their own. Handlers edit items, collections, memberships and shares, then log
 * each library change through touch, which advances the modification stamp. Incremental listings
 * and status polls are answered from that log and stamp. A poll that is up to date is held under
 * the key "status" until a change releases it.
 */
#include "tests/support/loopback_cloud_service.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/json.h"
#include "platform/foundation/ns_data_base64.h"
#include "tests/support/loopback_query.h"

namespace {

// Paths are matched after this prefix is cut off: "/v1/media_info/item-3" is routed as
// "media_info/item-3". Streams and artwork are served outside it.
const std::string kEntry = "/v1/";

// Shared by an item's "sender" field and the list of senders, so both describe a person with the
// same fields.
Value participantOf(const LoopbackCloudService::Sender& sender) {
    return ValueDictionary{{"id", Value(sender.id)},
                           {"email", Value(sender.email)},
                           {"first_name", Value(sender.firstName)},
                           {"last_name", Value(sender.lastName)},
                           {"type", Value("kzcloud")}};
}

}  // namespace

LoopbackCloudService::LoopbackCloudService() {
    peer_.setResponder([this](const LoopbackMediaAPIRequest& request) { return respond(request); });
}

LoopbackCloudService::~LoopbackCloudService() {
    // The responder captured this, so it is detached before any member it uses is destroyed.
    peer_.setResponder(nullptr);
}

std::string LoopbackCloudService::baseHostAndPort() const {
    return "cloud.localhost:" + std::to_string(peer_.port());
}

void LoopbackCloudService::addAccount(const std::string& email, Account account) {
    std::lock_guard lock(mutex_);
    accounts_[email] = std::move(account);
}

// The key has the form "FB:<user>:<token>", the text signIn encodes and compares with the
// authorization header. The account is stored under the same email because signIn looks it up with
// accounts_.at, which throws when the email is absent.
void LoopbackCloudService::addFacebookAccount(const std::string& facebookUserID, const std::string& accessToken,
                                              const std::string& email, Account account) {
    std::lock_guard lock(mutex_);
    accounts_[email] = std::move(account);
    facebookLogins_["FB:" + facebookUserID + ":" + accessToken] = email;
}

std::vector<std::string> LoopbackCloudService::accountCreations() const {
    std::lock_guard lock(mutex_);
    return creations_;
}

// Sets up state without logging a change or moving the stamp, so an incremental listing does not
// report the collection. The item ids are not added to items_ either; they only gain a membership.
void LoopbackCloudService::addCollection(const std::string& id, const std::string& title,
                                         const std::vector<std::string>& itemIDs) {
    std::lock_guard lock(mutex_);
    collections_.push_back({id, title});
    for (const auto& item : itemIDs) memberships_[item].push_back(id);
}

std::vector<std::string> LoopbackCloudService::collectionsOf(const std::string& itemID) const {
    std::lock_guard lock(mutex_);
    auto found = memberships_.find(itemID);
    return found == memberships_.end() ? std::vector<std::string>{} : found->second;
}

// Items are named from zero: a count of 3 gives item-0, item-1 and item-2. Clearing the change log
// makes an incremental listing empty until the next change. Collections, memberships and shares
// stay as they were, and held polls are not released.
void LoopbackCloudService::setLibrary(std::size_t itemCount, long long modificationStamp) {
    std::lock_guard lock(mutex_);
    items_.clear();
    for (std::size_t i = 0; i < itemCount; ++i) items_.push_back("item-" + std::to_string(i));
    changes_.clear();
    stamp_ = modificationStamp;
}

// Every change of one call gets the same stamp, given by the caller instead of counted up as in
// touch. A listing skips changes whose stamp is not above the client's "since", so the stamp must
// exceed the last one the client saw. An id in both lists ends up deleted, since deletions run
// second.
void LoopbackCloudService::changeLibrary(const std::vector<std::string>& changed, const std::vector<std::string>& deleted,
                                         long long modificationStamp) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& id : changed) {
            if (std::find(items_.begin(), items_.end(), id) == items_.end()) items_.push_back(id);
            changes_.push_back({modificationStamp, id, false});
            // An id that comes back must leave deleted_, or stream would keep answering 404 for
            // it.
            deleted_.erase(id);
        }
        for (const auto& id : deleted) {
            items_.erase(std::remove(items_.begin(), items_.end(), id), items_.end());
            changes_.push_back({modificationStamp, id, true});
            deleted_.insert(id);
        }
        stamp_ = modificationStamp;
    }
    // Called after the inner block has given up the lock, because the held status answers lock
    // mutex_ themselves when they are made.
    peer_.releaseHeld("status");
}

void LoopbackCloudService::setPageLimit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    pageLimit_ = limit;
}

// The value is compared with the "start" of a listing, and every request for that page fails with
// 500 until another value is set. An empty optional turns the failure off.
void LoopbackCloudService::setFailingPageStart(std::optional<long long> start) {
    std::lock_guard lock(mutex_);
    failingPageStart_ = start;
}

// A held listing is still computed when its request arrives; only its delivery waits, so later
// changes do not show in it.
void LoopbackCloudService::setHoldListings(bool hold) {
    std::lock_guard lock(mutex_);
    holdListings_ = hold;
}

void LoopbackCloudService::setStorage(long long used, long long allocated) {
    std::lock_guard lock(mutex_);
    used_ = used;
    allocated_ = allocated;
}

void LoopbackCloudService::setOfferings(std::string json) {
    std::lock_guard lock(mutex_);
    offerings_ = std::move(json);
}

void LoopbackCloudService::setTokenExpiryMilliseconds(long long milliseconds) {
    std::lock_guard lock(mutex_);
    expiryMilliseconds_ = milliseconds;
}

std::map<std::string, long long> LoopbackCloudService::positions() const {
    std::lock_guard lock(mutex_);
    return positions_;
}

std::vector<LoopbackCloudService::Upload> LoopbackCloudService::uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

std::vector<std::string> LoopbackCloudService::signInAuthorizations() const {
    std::lock_guard lock(mutex_);
    return signIns_;
}

// Matches the full path, so the prefix must include "/v1/". It is a plain text prefix:
// "/v1/media_info" also counts "/v1/media_info/status". The lock is not needed, as only the peer's
// own record is read.
std::size_t LoopbackCloudService::requestCount(const std::string& method, const std::string& pathPrefix) const {
    const auto requests = peer_.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const LoopbackMediaAPIRequest& r) {
        return r.method == method && r.path.compare(0, pathPrefix.size(), pathPrefix) == 0;
    }));
}

// Artwork and public links use this host name, while streams use the numeric address of streamURL;
// both reach the same peer and port.
std::string LoopbackCloudService::mediaURL(const std::string& path) const {
    return "https://media.cloud.localhost:" + std::to_string(peer_.port()) + path;
}

std::string LoopbackCloudService::streamURL(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(peer_.port()) + path;
}

// Adds the item at most once, and a second call for the same id replaces the sender. No change is
// logged, so only a full listing shows the item unless something touches it later.
void LoopbackCloudService::addItemSharedToMe(const std::string& id, const Sender& sender) {
    std::lock_guard lock(mutex_);
    if (std::find(items_.begin(), items_.end(), id) == items_.end()) items_.push_back(id);
    sharedToMe_[id] = sender;
}

std::vector<std::string> LoopbackCloudService::blockedSenders() const {
    std::lock_guard lock(mutex_);
    return blocked_;
}

std::string LoopbackCloudService::sharedToMeJSON(const Sender& sender) {
    const Value share = ValueDictionary{
        {"share_type", Value("to_me")},
        {"status", Value("active")},
        {"viewed", Value(1LL)},
        {"note", Value("For you")},
        {"add_date", Value(1797465600000LL)},
        {"mod_date", Value(1797465600000LL)},
        {"sender", participantOf(sender)}};
    return NSJSONSerialization::stringWithJSONObject(share);
}

void LoopbackCloudService::setItemFile(const std::string& id, const std::string& path, const std::string& title) {
    std::lock_guard lock(mutex_);
    files_[id] = path;
    titles_[id] = title;
}

// The fallback must match the one in itemJSON, so that a test sees the title the client was sent.
std::string LoopbackCloudService::titleOf(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = titles_.find(id);
    return found == titles_.end() ? "Clip " + id : found->second;
}

std::vector<std::string> LoopbackCloudService::collectionIDs() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& collection : collections_) ids.push_back(collection.id);
    return ids;
}

std::string LoopbackCloudService::collectionTitle(const std::string& id) const {
    std::lock_guard lock(mutex_);
    for (const auto& collection : collections_)
        if (collection.id == id) return collection.title;
    return "";
}

std::vector<std::string> LoopbackCloudService::itemIDs() const {
    std::lock_guard lock(mutex_);
    return items_;
}

long long LoopbackCloudService::modificationStamp() const {
    std::lock_guard lock(mutex_);
    return stamp_;
}

std::vector<LoopbackCloudService::ShareRequest> LoopbackCloudService::shareRequests() const {
    std::lock_guard lock(mutex_);
    return shareRequests_;
}

// Expects mutex_ to be held. The stamp is raised before it is stored, so the change is newer than
// anything a client has seen: with stamp_ at 10 the change gets 11, and both a listing and a poll
// with since=10 pick it up.
void LoopbackCloudService::touch(const std::string& id, bool deleted, bool collection) {
    changes_.push_back({++stamp_, id, deleted, collection});
}

// Expects mutex_ to be held. The id must not refer to a string inside items_ or to a key of the
// maps erased here, because it is still read after those erasures. Titles and files are kept;
// deleted_ is what makes stream answer 404.
void LoopbackCloudService::deleteItem(const std::string& id) {
    items_.erase(std::remove(items_.begin(), items_.end(), id), items_.end());
    deleted_.insert(id);
    memberships_.erase(id);
    shares_.erase(id);
    sharedToMe_.erase(id);
    touch(id, true);
}

// Expects mutex_ to be held. The plain fields are serialized from a dictionary, and the optional
// parts are collected as raw JSON text, each starting with its own comma, so that an absent part
// adds nothing.
std::string LoopbackCloudService::itemJSON(const std::string& id, const std::string& status) const {
    // Artwork in three renditions (the source and two squares) under a base of the media host.
    const std::string base = mediaURL("/art/" + id);
    std::string collections;
    // An item that was never in a collection has no "collection_ids" field, while one that left
    // its last collection still has an entry here and gets an empty array.
    if (auto found = memberships_.find(id); found != memberships_.end()) {
        for (const auto& collection : found->second) collections += (collections.empty() ? "\"" : ",\"") + collection + "\"";
        collections = R"(,"collection_ids":[)" + collections + "]";
    }
    std::string direction, shares;
    if (auto sender = sharedToMe_.find(id); sender != sharedToMe_.end()) {
        direction = "to_me";
        shares = sharedToMeJSON(sender->second);
    }
    // An empty recipient list counts as not shared, since removing the last recipient leaves the
    // entry in shares_. An item shared both ways gets "to_me,by_me" and two objects in "shares".
    if (auto found = shares_.find(id); found != shares_.end() && !found->second.empty()) {
        direction = direction.empty() ? "by_me" : "to_me,by_me";
        shares += (shares.empty() ? "" : ",") + std::string(R"({"share_type":"by_me","status":"active","recipients":)") +
                  NSJSONSerialization::stringWithJSONObject(Value(found->second)) + "}";
    }
    std::string shared = direction.empty() ? "" : R"(,"shared":")" + direction + R"(","shares":[)" + shares + "]";
    // The user's own items (all but those only shared to the user) say so.
    if (!sharedToMe_.count(id)) shared += R"(,"media_owner":true)";
    // A committed upload's item carries the source its commit told.
    if (auto found = sources_.find(id); found != sources_.end()) {
        for (const auto& [key, text] : {std::pair{"source", found->second.source}, std::pair{"source_id", found->second.sourceID}})
            if (!text.empty()) shared += std::string(R"(,")") + key + R"(":)" + NSJSONSerialization::stringWithJSONObject(Value(text));
    }
    // A file set for the item wins over uploaded bytes, the same order stream uses, so the size
    // told matches the bytes served. An item with neither reports 1000.
    std::uintmax_t size = 1000;
    if (auto file = files_.find(id); file != files_.end()) {
        std::error_code error;
        // The error_code overload keeps a missing file from throwing inside the responder.
        size = std::filesystem::file_size(file->second, error);
    } else if (auto bytes = uploadedBytes_.find(id); bytes != uploadedBytes_.end()) {
        size = bytes->second.size();
    }
    auto title = titles_.find(id);
    Value json = ValueDictionary{{"id", Value(id)},
                                 {"media_type", Value("video")},
                                 {"title", Value(title == titles_.end() ? "Clip " + id : title->second)},
                                 {"file_name", Value(id + ".mp4")},
                                 {"file_size", Value(static_cast<long long>(size))},
                                 {"status", Value(status)},
                                 {"image_url", Value(base + "/src/a.png")},
                                 {"image_base_path", Value(base)}};
    std::string text = NSJSONSerialization::stringWithJSONObject(json);
    // Removes the closing brace so the raw parts can be appended inside the object; the return
    // adds it back.
    text.pop_back();
    return text + R"(,"image_files":["src/a.png","100/a.png","600/a.png"])" + collections + shared + "}";
}

// Expects mutex_ to be held. A deleted collection is no longer in collections_, so its entry in an
// incremental listing has an empty title.
std::string LoopbackCloudService::collectionJSON(const std::string& id, const std::string& status) const {
    std::string title;
    for (const auto& collection : collections_)
        if (collection.id == id) title = collection.title;
    return NSJSONSerialization::stringWithJSONObject(
        Value(ValueDictionary{{"id", Value(id)}, {"type", Value("collection")}, {"title", Value(title)}, {"status", Value(status)}}));
}

// The email serves as the user name too, and the expiry is written as a bare number. The caller
// makes the token, which keeps this method from changing the counter.
std::string LoopbackCloudService::userJSON(const std::string& email, const Account& account, const std::string& token) const {
    return R"({"id":")" + account.guid + R"(","user_token":")" + token + R"(","user_token_expiry":)" +
           std::to_string(expiryMilliseconds_) + R"(,"email":")" + email + R"(","username":")" + email +
           R"(","first_name":")" + account.firstName + R"(","last_name":")" + account.lastName + R"(","status":")" +
           account.status + R"("})";
}

namespace {

LoopbackMediaAPIAnswer emptyAnswer(int status) {
    LoopbackMediaAPIAnswer answer;
    answer.status = status;
    return answer;
}

// The answer to a request that changed the library: the long polls held wake up.
LoopbackMediaAPIAnswer changing(LoopbackMediaAPIAnswer answer) {
    // Must be the same key that status puts on the polls it holds, or they would not wake.
    answer.releasesHeld = "status";
    return answer;
}

Value requestBody(const LoopbackMediaAPIRequest& request) {
    return NSJSONSerialization::JSONObjectWithData(NSData(request.body.begin(), request.body.end()));
}

// A missing field or one that is not an array gives an empty array, so the loops over request
// lists simply do nothing.
ValueArray arrayOf(const Value& value) {
    const auto* array = value.asArray();
    return array ? *array : ValueArray{};
}

}  // namespace

// Holds mutex_ for the whole request, so each one sees and leaves a consistent library. Handlers
// called from here must not use the public accessors such as titleOf or itemIDs, which would lock
// again on the same thread. An empty result means the service has no answer for the request.
std::optional<LoopbackMediaAPIAnswer> LoopbackCloudService::respond(const LoopbackMediaAPIRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.method == "GET" && request.path.rfind("/streams/", 0) == 0) return stream(request);
    if (request.method == "GET" && request.path.rfind("/art/", 0) == 0) {
        LoopbackMediaAPIAnswer answer;
        answer.headers.emplace_back("Content-Type", "application/octet-stream");
        answer.body = servedBody(request.path);
        return answer;
    }
    if (request.path.compare(0, kEntry.size(), kEntry) != 0) return std::nullopt;
    const std::string path = request.path.substr(kEntry.size());
    // Answers at once with the current stamp, unlike "media_info/status" below, which may be held.
    if (request.method == "GET" && path == "status") {
        return LoopbackMediaAPIAnswer::json(200, R"({"instance_id":"cloud","instance_name":"Cloud","mod_date":)" +
                                                     std::to_string(stamp_) + "}");
    }
    // This exact match has to come before the "media_info/" prefix further down, which would take
    // "status" for an item id.
    if (request.method == "GET" && path == "media_info/status") return status(request);
    if (request.method == "POST" && path == "users/login") return signIn(request);
    if (request.method == "POST" && path == "users") return createAccount(request);
    if (request.method == "GET" && path == "users/me/renewtoken") {
        // Renewals and sign-ins draw on one counter, so no number is issued twice: a sign-in may
        // give token-1 and the renewal after it renewed-2.
        return LoopbackMediaAPIAnswer::json(200, R"({"user_token":"renewed-)" + std::to_string(++tokensIssued_) +
                                                     R"(","user_token_expiry":)" + std::to_string(expiryMilliseconds_) + "}");
    }
    if (request.method == "GET" && path == "system/offerings") return LoopbackMediaAPIAnswer::json(200, offerings_);
    if (request.method == "GET" && path == "media_info") return listing(request);
    if (path == "media_files" || path.rfind("media_files/", 0) == 0) return chunkedUpload(request);
    if (request.method == "POST" && path == "media_info") {
        // A new collection.
        const Value body = requestBody(request);
        if (body["type"].stringValue() != "collection") return LoopbackMediaAPIAnswer::json(400, R"({"error":"type"})");
        const std::string id = "collection-" + std::to_string(++collectionsMade_);
        collections_.push_back({id, body["title"].stringValue()});
        touch(id, false, true);
        return changing(LoopbackMediaAPIAnswer::json(201, collectionJSON(id, "active")));
    }
    // Tested before the general prefix, as "share" would otherwise be read as an item id. The 17
    // and 11 are the lengths of the two prefixes.
    if (path.rfind("media_info/share/", 0) == 0) return sharing(request, path.substr(17));
    if (path.compare(0, 11, "media_info/") == 0) return mediaInfo(request, path.substr(11));
    return std::nullopt;
}

// Handles both a plain single-request upload and the chunked protocol, which chunkedUploads_
// answers. Only a successful commit adds to the library here.
LoopbackMediaAPIAnswer LoopbackCloudService::chunkedUpload(const LoopbackMediaAPIRequest& request) {
    const auto query = loopbackQueryOf(request.target);
    if (request.method == "POST" && request.path == kEntry + "media_files" && query.empty()) {
        // The whole file in one request.
        uploads_.push_back({request.header("content-type"), request.body.size()});
        return LoopbackMediaAPIAnswer::json(201, itemJSON("upload-" + std::to_string(uploads_.size())));
    }
    LoopbackMediaAPIAnswer answer = *chunkedUploads_.answer(request);
    // Anything other than a successful commit that names its upload goes back to the client
    // untouched.
    if (request.path != kEntry + "media_files/commit" || answer.status != 200 || !query.count("upload_id")) return answer;
    // The committed file becomes an item of the library, named by its upload id, with the source its commit
    // tells.
    const std::string id = query.at("upload_id");
    if (auto upload = chunkedUploads_.upload(id)) {
        // Committing the same upload again replaces its bytes and source without listing the item
        // twice.
        if (std::find(items_.begin(), items_.end(), id) == items_.end()) items_.push_back(id);
        uploadedBytes_[id] = upload->bytes;
        const Value commit = requestBody(request);
        sources_[id] = {commit["source"].stringValue(), commit["source_id"].stringValue()};
        touch(id, false);
        // Built after the bytes and source are stored, because itemJSON reads both to tell the
        // size and the origin.
        answer = LoopbackMediaAPIAnswer::json(200, itemJSON(id));
    }
    return changing(answer);
}

std::optional<LoopbackMediaAPIAnswer> LoopbackCloudService::mediaInfo(const LoopbackMediaAPIRequest& request,
                                                                      const std::string& rest) {
    // Splits at the first slash: "root/items/item-4" gives the id "root" and the remainder
    // "items/item-4". Without a slash the whole text is the id and the remainder is empty.
    const std::string id = rest.substr(0, rest.find('/'));
    const std::string below = rest.size() > id.size() ? rest.substr(id.size() + 1) : "";
    const bool isCollection = std::any_of(collections_.begin(), collections_.end(), [&](const Collection& c) { return c.id == id; });
    // Goes ahead of the method checks so that every share request on an item reaches share, which
    // records it.
    if (below == "share" || below.rfind("share/", 0) == 0) return share(request, id, below);
    if (request.method == "PUT" && below.empty()) {
        // A playback position is not a library change: the stamp stays and held polls keep
        // waiting.
        positions_[id] = requestBody(request)["resume_offset"].integerValue();
        return emptyAnswer(204);
    }
    if (request.method == "POST" && below.empty()) {
        // A rename, of an item or a collection.
        const std::string title = requestBody(request)["title"].stringValue();
        if (isCollection) {
            for (auto& collection : collections_)
                if (collection.id == id) collection.title = title;
        } else {
            titles_[id] = title;
        }
        touch(id, false, isCollection);
        return changing(emptyAnswer(200));
    }
    if (request.method == "POST" && below == "items") {
        for (const auto& added : arrayOf(requestBody(request)["ids"])) {
            // The collection is added only if the item does not have it yet, but the item is
            // touched either way, each with a stamp of its own.
            auto& collections = memberships_[added.stringValue()];
            if (std::find(collections.begin(), collections.end(), id) == collections.end()) collections.push_back(id);
            touch(added.stringValue(), false);
        }
        return changing(emptyAnswer(200));
    }
    // "<collection or root>/items/<item>?action=<text>": the item leaves the collection, and with
    // "delete_from_all" (or "delete_only_orphans" once no collection holds it) the library too.
    if (request.method == "DELETE" && below.rfind("items/", 0) == 0) {
        const std::string item = below.substr(6);
        if (std::find(items_.begin(), items_.end(), item) == items_.end()) {
            return LoopbackMediaAPIAnswer::json(404, R"({"error":"no such item"})");
        }
        // The lookup creates an empty entry for an item that had none. When the id is not one of
        // its collections, the erase removes nothing and the action alone decides what happens.
        auto& collections = memberships_[item];
        collections.erase(std::remove(collections.begin(), collections.end(), id), collections.end());
        const std::string action = loopbackQueryOf(request.target)["action"];
        // An item in collections A and B survives "delete_only_orphans" when it leaves A, and is
        // deleted when it then leaves B. The reference is read before deleteItem, which erases the
        // entry it refers to.
        if (action == "delete_from_all" || (action == "delete_only_orphans" && collections.empty())) {
            deleteItem(item);
        } else {
            touch(item, false);
        }
        return changing(emptyAnswer(204));
    }
    // "<collection>?child_action=<text>": its items stay, unless "delete_from_all" deletes them all and
    // "delete_only_orphans" those no other collection holds.
    if (request.method == "DELETE" && below.empty() && isCollection) {
        const std::string childAction = loopbackQueryOf(request.target)["child_action"];
        collections_.erase(std::remove_if(collections_.begin(), collections_.end(), [&](const Collection& c) { return c.id == id; }),
                           collections_.end());
        // The affected items are copied out first because deleteItem erases from memberships_,
        // which must not happen while the loop walks it, and because deleteItem needs an id that
        // outlives the erased key.
        std::vector<std::string> members;
        for (auto& [item, collections] : memberships_) {
            if (std::find(collections.begin(), collections.end(), id) == collections.end()) continue;
            collections.erase(std::remove(collections.begin(), collections.end(), id), collections.end());
            members.push_back(item);
        }
        for (const auto& item : members) {
            // The collection is already gone from every membership, so an empty list means no
            // other one holds the item. If the collection had x and y, and y is also in another,
            // "delete_only_orphans" deletes x and only touches y.
            if (childAction == "delete_from_all" || (childAction == "delete_only_orphans" && memberships_[item].empty())) {
                deleteItem(item);
            } else {
                touch(item, false);
            }
        }
        // Logged last, so the collection has the highest stamp: from stamp 20, two items take 21
        // and 22 and the collection 23.
        touch(id, true, true);
        return changing(emptyAnswer(204));
    }
    // A copy of an item shared to the user becomes the user's own, in the collections named.
    if (request.method == "POST" && below == "copy") {
        if (!sharedToMe_.count(id)) return LoopbackMediaAPIAnswer::json(404, R"({"error":"not shared to you"})");
        const std::string copy = "copy-" + std::to_string(++copiesMade_);
        items_.push_back(copy);
        // The title is fixed now, as the fallback would name the copy after its own id: a copy of
        // item-2 without a title is "Clip item-2", not "Clip copy-1".
        titles_[copy] = titles_.count(id) ? titles_[id] : "Clip " + id;
        if (files_.count(id)) files_[copy] = files_[id];
        for (const auto& collection : arrayOf(requestBody(request)["collection_ids"]))
            memberships_[copy].push_back(collection.stringValue());
        // The copy gets no entry in sharedToMe_, which is why itemJSON marks it as the user's own.
        touch(copy, false);
        return changing(LoopbackMediaAPIAnswer::json(200, itemJSON(copy)));
    }
    if (request.method == "GET" && below == "url") {
        // The form "/streams/<id>.mp4" is what stream takes apart again. The id is not checked
        // here; a deleted item shows only when its stream is fetched.
        const std::string stream = streamURL("/streams/" + id + ".mp4");
        return LoopbackMediaAPIAnswer::json(200, R"({"url":")" + stream + R"(","status":"active"})");
    }
    return std::nullopt;
}

std::optional<LoopbackMediaAPIAnswer> LoopbackCloudService::share(const LoopbackMediaAPIRequest& request, const std::string& id,
                                                                  const std::string& rest) {
    // Recorded before any check, so shareRequests also shows requests that are refused or not
    // answered. The path is kept without "/v1/".
    shareRequests_.push_back({request.method, "media_info/" + id + "/" + rest, request.body});
    if (rest == "share/recipients" && (request.method == "POST" || request.method == "DELETE")) {
        const Value body = requestBody(request);
        auto& recipients = shares_[id];
        for (const auto& recipient : arrayOf(body["recipients"])) {
            // A recipient is identified by id and type together. Posting one already held
            // therefore replaces it and moves it to the end, and a DELETE only drops it.
            auto same = [&](const Value& held) { return held["id"] == recipient["id"] && held["type"] == recipient["type"]; };
            recipients.erase(std::remove_if(recipients.begin(), recipients.end(), same), recipients.end());
            if (request.method == "POST") recipients.push_back(recipient);
        }
        touch(id, false);
        if (request.method == "DELETE") return changing(emptyAnswer(200));
        // Returns the full list after the change, not just the recipients that were posted.
        return changing(LoopbackMediaAPIAnswer::json(
            200, NSJSONSerialization::stringWithJSONObject(Value(ValueDictionary{{"id", Value(id)}, {"recipients", Value(recipients)}}))));
    }
    // "share/senders/<sender>/me": the user leaves the sender's share, and the item leaves the user's library.
    if (request.method == "DELETE" && rest.rfind("share/senders/", 0) == 0 && rest.size() > 3 &&
        rest.compare(rest.size() - 3, 3, "/me") == 0) {
        // Cuts the 14 characters of "share/senders/" and the 3 of "/me": "share/senders/u7/me" has
        // 19, which leaves the 2 of "u7".
        const std::string sender = rest.substr(14, rest.size() - 17);
        auto shared = sharedToMe_.find(id);
        if (shared == sharedToMe_.end() || shared->second.id != sender) {
            return LoopbackMediaAPIAnswer::json(404, R"({"error":"no such share"})");
        }
        sharedToMe_.erase(shared);
        deleteItem(id);
        return changing(emptyAnswer(204));
    }
    if (rest == "share" && request.method == "DELETE") {
        // Drops all recipients at once. A share the item came in through is in sharedToMe_ and
        // stays.
        shares_.erase(id);
        touch(id, false);
        return changing(emptyAnswer(204));
    }
    // "share/recipients/<network>/<user>/url": the item's public link.
    if (request.method == "GET" && rest.rfind("share/recipients/", 0) == 0 && rest.size() > 4 &&
        rest.compare(rest.size() - 4, 4, "/url") == 0) {
        // The link depends only on the item; the network and user in the path are not looked at.
        return LoopbackMediaAPIAnswer::json(200, R"({"url":")" + mediaURL("/s/" + id) + R"("})");
    }
    return std::nullopt;
}

std::optional<LoopbackMediaAPIAnswer> LoopbackCloudService::sharing(const LoopbackMediaAPIRequest& request, const std::string& rest) {
    shareRequests_.push_back({request.method, "media_info/share/" + rest, request.body});
    if (rest == "block" && (request.method == "POST" || request.method == "DELETE")) {
        for (const auto& sender : arrayOf(requestBody(request)["senders"])) {
            // Removing before adding keeps each sender in the list once, so blocking again only
            // moves it to the end. Neither step changes the library, so no poll is released.
            blocked_.erase(std::remove(blocked_.begin(), blocked_.end(), sender.stringValue()), blocked_.end());
            if (request.method == "POST") blocked_.push_back(sender.stringValue());
        }
        return LoopbackMediaAPIAnswer::json(200, "{}");
    }
    if (rest == "senders" && request.method == "GET") {
        // Keyed by sender id, so someone who shared three items is listed once, and the list comes
        // out in id order.
        std::map<std::string, Value> senders;
        for (const auto& [item, sender] : sharedToMe_) senders[sender.id] = participantOf(sender);
        ValueArray participants;
        for (const auto& [id, participant] : senders) participants.push_back(participant);
        return LoopbackMediaAPIAnswer::json(
            200, NSJSONSerialization::stringWithJSONObject(Value(ValueDictionary{{"senders", Value(participants)}})));
    }
    return std::nullopt;
}

// Takes no lock, since one caller runs under respond's and the other locks for itself.
LoopbackMediaAPIAnswer LoopbackCloudService::statusAnswer() const {
    return LoopbackMediaAPIAnswer::json(200, R"({"mod_date":)" + std::to_string(stamp_) + R"(,"used_storage":)" +
                                                 std::to_string(used_) + R"(,"allocated_storage":)" +
                                                 std::to_string(allocated_) + "}");
}

LoopbackMediaAPIAnswer LoopbackCloudService::status(const LoopbackMediaAPIRequest& request) {
    const auto query = loopbackQueryOf(request.target);
    // With stamp_ at 12, since=11 is answered at once and since=12 is held. A request without
    // "since" never waits.
    if (!query.count("since") || loopbackQueryNumber(query, "since", 0) < stamp_) return statusAnswer();
    // Nothing changed since the stamp the poll names: held until something does.
    LoopbackMediaAPIAnswer answer;
    answer.hold = true;
    answer.holdKey = "status";
    // Runs after respond has returned and its lock is gone, so it locks again. Making the answer
    // at release lets the poll carry the new stamp instead of the one it was waiting on.
    answer.makeOnRelease = [this] {
        std::lock_guard lock(mutex_);
        return statusAnswer();
    };
    return answer;
}

LoopbackMediaAPIAnswer LoopbackCloudService::stream(const LoopbackMediaAPIRequest& request) const {
    // The 9 is the length of "/streams/", and the id ends at the last dot: "/streams/item-3.mp4"
    // gives "item-3", and an id may contain dots itself.
    const std::string id = request.path.substr(9, request.path.rfind('.') - 9);
    // Checked before the file lookup, because a deleted item's file and bytes are still held.
    if (deleted_.count(id)) return emptyAnswer(404);
    std::string body;
    if (auto file = files_.find(id); file != files_.end()) {
        std::ifstream in(file->second, std::ios::binary);
        body.assign(std::istreambuf_iterator<char>(in), {});
    } else if (auto bytes = uploadedBytes_.find(id); bytes != uploadedBytes_.end()) {
        body = bytes->second;
    } else {
        // An id without a file or uploaded bytes, even one the library does not know, gets the
        // made-up body.
        body = servedBody(request.path);
    }
    LoopbackMediaAPIAnswer answer;
    answer.headers.emplace_back("Content-Type", files_.count(id) || uploadedBytes_.count(id) ? "video/mp4" : "application/octet-stream");
    answer.headers.emplace_back("Accept-Ranges", "bytes");
    // "bytes=<first>-[<last>]": that part of the stream.
    const std::string range = request.header("range");
    unsigned long long first = 0, last = 0;
    // The number of values read tells the forms apart: "bytes=100-199" gives 2, "bytes=100-" gives
    // 1, and a missing header gives neither, so the whole body is sent.
    const int read = std::sscanf(range.c_str(), "bytes=%llu-%llu", &first, &last);
    if (read >= 1 && !body.empty()) {
        if (first >= body.size()) return emptyAnswer(416);
        // An open or overlong end is cut to the last byte. For a body of 1000 bytes, "bytes=900-"
        // becomes 900-999/1000 and sends 100 bytes, as the end is inclusive.
        if (read < 2 || last >= body.size()) last = body.size() - 1;
        answer.status = 206;
        answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                         std::to_string(body.size()));
        answer.body = body.substr(first, last - first + 1);
        return answer;
    }
    answer.body = std::move(body);
    return answer;
}

// Depends on the path alone, so a test can work out the bytes it expects to receive.
std::string LoopbackCloudService::servedBody(const std::string& path) {
    return "bytes of " + path;
}

// Every attempt is recorded, refused ones included. The expected header is built for each known
// login and compared as text, so nothing the client sent has to be decoded. The account's status
// is passed on in the answer but does not prevent signing in.
LoopbackMediaAPIAnswer LoopbackCloudService::signIn(const LoopbackMediaAPIRequest& request) {
    const std::string authorization = request.header("authorization");
    signIns_.push_back(authorization);
    for (const auto& [email, account] : accounts_) {
        if (authorization == "Basic " + base64EncodedString(email + ":" + account.password)) {
            return LoopbackMediaAPIAnswer::json(200, userJSON(email, account, "token-" + std::to_string(++tokensIssued_)));
        }
    }
    for (const auto& [credentials, email] : facebookLogins_) {
        if (authorization == "EXTAUTH " + base64EncodedString(credentials)) {
            return LoopbackMediaAPIAnswer::json(200, userJSON(email, accounts_.at(email), "token-" + std::to_string(++tokensIssued_)));
        }
    }
    return LoopbackMediaAPIAnswer::json(401, R"({"error":"unauthorized"})");
}

LoopbackMediaAPIAnswer LoopbackCloudService::createAccount(const LoopbackMediaAPIRequest& request) {
    // Kept as sent and before the checks, so a rejected creation appears in accountCreations too.
    creations_.push_back(request.body);
    Value body = NSJSONSerialization::JSONObjectWithData(NSData(request.body.begin(), request.body.end()));
    const std::string email = body["email"].stringValue();
    // The password arrives in base64 and is stored decoded, because signIn joins the plain
    // password with the email before encoding. An undecodable one is answered with 400.
    const auto password = dataFromBase64EncodedString(body["password"].stringValue());
    if (email.empty() || !password) return LoopbackMediaAPIAnswer::json(400, R"({"error":"incomplete"})");
    if (accounts_.count(email)) return LoopbackMediaAPIAnswer::json(409, R"({"error":"taken"})");
    Account account{std::string(password->begin(), password->end()), "guid-" + email, body["first_name"].stringValue(),
                    body["last_name"].stringValue(), "active"};
    accounts_[email] = account;
    return LoopbackMediaAPIAnswer::json(201, userJSON(email, account, "token-" + std::to_string(++tokensIssued_)));
}

// Collects all matching entries first and then cuts out the page, so "total" counts everything
// that matched while "count" is what this page holds.
LoopbackMediaAPIAnswer LoopbackCloudService::listing(const LoopbackMediaAPIRequest& request) {
    const auto query = loopbackQueryOf(request.target);
    // Negative numbers become 0, which keeps the index into the entries valid.
    const long long start = std::max(0LL, loopbackQueryNumber(query, "start", 0));
    const long long asked = std::max(0LL, loopbackQueryNumber(query, "count", 1000));
    if (failingPageStart_ && *failingPageStart_ == start) return LoopbackMediaAPIAnswer::json(500, R"({"error":"busy"})");
    std::string results;
    long long total = 0;
    long long listed = 0;
    auto add = [&results](const std::string& json) { results += (results.empty() ? "" : ",") + json; };
    std::vector<std::string> entries;
    if (query.count("since")) {
        const long long since = loopbackQueryNumber(query, "since", 0);
        // One entry per logged change, not per item, in the order logged. An item changed and
        // later deleted appears twice, first as active and then as deleted, with its other fields
        // taken from the present state.
        for (const auto& change : changes_) {
            if (change.stamp <= since) continue;
            const std::string status = change.deleted ? "deleted" : "active";
            entries.push_back(change.collection ? collectionJSON(change.id, status) : itemJSON(change.id, status));
        }
    } else {
        // Collections come before items, and both count towards "start" and "total".
        for (const auto& collection : collections_) entries.push_back(collectionJSON(collection.id, "active"));
        for (const auto& id : items_) entries.push_back(itemJSON(id));
    }
    total = static_cast<long long>(entries.size());
    const long long limit = std::min(asked, static_cast<long long>(pageLimit_));
    // With 5 entries and a page limit of 2, start=2 gives entries 2 and 3, and start=4 gives only
    // the last. A start past the end gives no results but still the right total.
    for (long long i = start; i < total && listed < limit; ++i, ++listed) add(entries[static_cast<std::size_t>(i)]);
    auto answer = LoopbackMediaAPIAnswer::json(200, R"({"results":[)" + results + R"(],"start":)" + std::to_string(start) +
                                                        R"(,"count":)" + std::to_string(listed) + R"(,"total":)" +
                                                        std::to_string(total) + "}");
    answer.hold = holdListings_;
    return answer;
}
