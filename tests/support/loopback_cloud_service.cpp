#include "tests/support/loopback_cloud_service.h"

#include <algorithm>

#include "platform/foundation/json.h"
#include "platform/foundation/ns_data_base64.h"
#include "tests/support/loopback_query.h"

namespace {

const std::string kEntry = "/v1/";

}  // namespace

LoopbackCloudService::LoopbackCloudService() {
    peer_.setResponder([this](const LoopbackMediaAPIRequest& request) { return respond(request); });
}

LoopbackCloudService::~LoopbackCloudService() {
    peer_.setResponder(nullptr);
}

std::string LoopbackCloudService::baseHostAndPort() const {
    return "cloud.localhost:" + std::to_string(peer_.port());
}

void LoopbackCloudService::addAccount(const std::string& email, Account account) {
    std::lock_guard lock(mutex_);
    accounts_[email] = std::move(account);
}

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

void LoopbackCloudService::setLibrary(std::size_t itemCount, long long modificationStamp) {
    std::lock_guard lock(mutex_);
    items_.clear();
    for (std::size_t i = 0; i < itemCount; ++i) items_.push_back("item-" + std::to_string(i));
    changes_.clear();
    stamp_ = modificationStamp;
}

void LoopbackCloudService::changeLibrary(const std::vector<std::string>& changed, const std::vector<std::string>& deleted,
                                         long long modificationStamp) {
    std::lock_guard lock(mutex_);
    for (const auto& id : changed) {
        if (std::find(items_.begin(), items_.end(), id) == items_.end()) items_.push_back(id);
        changes_.push_back({modificationStamp, id, false});
    }
    for (const auto& id : deleted) {
        items_.erase(std::remove(items_.begin(), items_.end(), id), items_.end());
        changes_.push_back({modificationStamp, id, true});
    }
    stamp_ = modificationStamp;
}

void LoopbackCloudService::setPageLimit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    pageLimit_ = limit;
}

void LoopbackCloudService::setFailingPageStart(std::optional<long long> start) {
    std::lock_guard lock(mutex_);
    failingPageStart_ = start;
}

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

std::size_t LoopbackCloudService::requestCount(const std::string& method, const std::string& pathPrefix) const {
    const auto requests = peer_.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const LoopbackMediaAPIRequest& r) {
        return r.method == method && r.path.compare(0, pathPrefix.size(), pathPrefix) == 0;
    }));
}

std::string LoopbackCloudService::mediaURL(const std::string& path) const {
    return "https://media.cloud.localhost:" + std::to_string(peer_.port()) + path;
}

std::string LoopbackCloudService::itemJSON(const std::string& id, const std::string& status) const {
    // Artwork in three renditions (the source and two squares) under a base of the media host.
    const std::string base = mediaURL("/art/" + id);
    std::string collections;
    if (auto found = memberships_.find(id); found != memberships_.end()) {
        for (const auto& collection : found->second) collections += (collections.empty() ? "\"" : ",\"") + collection + "\"";
        collections = R"(,"collection_ids":[)" + collections + "]";
    }
    return R"({"id":")" + id + R"(","media_type":"video","title":"Clip )" + id + R"(","file_name":")" + id +
           R"(.mp4","file_size":1000,"status":")" + status + R"(","image_url":")" + base + R"(/src/a.png","image_base_path":")" +
           base + R"(","image_files":["src/a.png","100/a.png","600/a.png"])" + collections + "}";
}

std::string LoopbackCloudService::userJSON(const std::string& email, const Account& account, const std::string& token) const {
    return R"({"id":")" + account.guid + R"(","user_token":")" + token + R"(","user_token_expiry":)" +
           std::to_string(expiryMilliseconds_) + R"(,"email":")" + email + R"(","username":")" + email +
           R"(","first_name":")" + account.firstName + R"(","last_name":")" + account.lastName + R"(","status":")" +
           account.status + R"("})";
}

std::optional<LoopbackMediaAPIAnswer> LoopbackCloudService::respond(const LoopbackMediaAPIRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.method == "GET" && (request.path.rfind("/streams/", 0) == 0 || request.path.rfind("/art/", 0) == 0)) {
        return servedFile(request.path);
    }
    if (request.path.compare(0, kEntry.size(), kEntry) != 0) return std::nullopt;
    const std::string path = request.path.substr(kEntry.size());
    if (request.method == "GET" && path == "status") {
        return LoopbackMediaAPIAnswer::json(200, R"({"instance_id":"cloud","instance_name":"Cloud","mod_date":)" +
                                                     std::to_string(stamp_) + "}");
    }
    if (request.method == "GET" && path == "media_info/status") {
        return LoopbackMediaAPIAnswer::json(200, R"({"mod_date":)" + std::to_string(stamp_) + R"(,"used_storage":)" +
                                                     std::to_string(used_) + R"(,"allocated_storage":)" +
                                                     std::to_string(allocated_) + "}");
    }
    if (request.method == "POST" && path == "users/login") return signIn(request);
    if (request.method == "POST" && path == "users") return createAccount(request);
    if (request.method == "GET" && path == "users/me/renewtoken") {
        return LoopbackMediaAPIAnswer::json(200, R"({"user_token":"renewed-)" + std::to_string(++tokensIssued_) +
                                                     R"(","user_token_expiry":)" + std::to_string(expiryMilliseconds_) + "}");
    }
    if (request.method == "GET" && path == "system/offerings") return LoopbackMediaAPIAnswer::json(200, offerings_);
    if (request.method == "GET" && path == "media_info") return listing(request);
    if (request.method == "POST" && path == "media_files") {
        uploads_.push_back({request.header("content-type"), request.body.size()});
        return LoopbackMediaAPIAnswer::json(201, itemJSON("upload-" + std::to_string(uploads_.size())));
    }
    if (path.compare(0, 11, "media_info/") == 0) {
        const std::string rest = path.substr(11);
        if (request.method == "PUT") {
            Value body = NSJSONSerialization::JSONObjectWithData(NSData(request.body.begin(), request.body.end()));
            positions_[rest] = body["resume_offset"].integerValue();
            LoopbackMediaAPIAnswer answer;
            answer.status = 204;
            return answer;
        }
        // "<collection>/items/<item>": the item leaves the collection.
        if (const auto items = rest.find("/items/"); request.method == "DELETE" && items != std::string::npos) {
            auto& collections = memberships_[rest.substr(items + 7)];
            collections.erase(std::remove(collections.begin(), collections.end(), rest.substr(0, items)), collections.end());
            LoopbackMediaAPIAnswer answer;
            answer.status = 204;
            return answer;
        }
        if (request.method == "GET") {
            const std::string id = rest.substr(0, rest.find('/'));
            return LoopbackMediaAPIAnswer::json(
                200, R"({"url":")" + mediaURL("/streams/" + id + ".mp4") + R"("})");
        }
    }
    return std::nullopt;
}

LoopbackMediaAPIAnswer LoopbackCloudService::servedFile(const std::string& path) {
    LoopbackMediaAPIAnswer answer;
    answer.headers.emplace_back("Content-Type", "application/octet-stream");
    answer.body = servedBody(path);
    return answer;
}

std::string LoopbackCloudService::servedBody(const std::string& path) {
    return "bytes of " + path;
}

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
    creations_.push_back(request.body);
    Value body = NSJSONSerialization::JSONObjectWithData(NSData(request.body.begin(), request.body.end()));
    const std::string email = body["email"].stringValue();
    const auto password = dataFromBase64EncodedString(body["password"].stringValue());
    if (email.empty() || !password) return LoopbackMediaAPIAnswer::json(400, R"({"error":"incomplete"})");
    if (accounts_.count(email)) return LoopbackMediaAPIAnswer::json(409, R"({"error":"taken"})");
    Account account{std::string(password->begin(), password->end()), "guid-" + email, body["first_name"].stringValue(),
                    body["last_name"].stringValue(), "active"};
    accounts_[email] = account;
    return LoopbackMediaAPIAnswer::json(201, userJSON(email, account, "token-" + std::to_string(++tokensIssued_)));
}

LoopbackMediaAPIAnswer LoopbackCloudService::listing(const LoopbackMediaAPIRequest& request) {
    const auto query = loopbackQueryOf(request.target);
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
        for (const auto& change : changes_) {
            if (change.stamp > since) entries.push_back(itemJSON(change.id, change.deleted ? "deleted" : "active"));
        }
    } else {
        for (const auto& collection : collections_)
            entries.push_back(R"({"id":")" + collection.id + R"(","type":"collection","title":")" + collection.title +
                              R"(","status":"active"})");
        for (const auto& id : items_) entries.push_back(itemJSON(id));
    }
    total = static_cast<long long>(entries.size());
    const long long limit = std::min(asked, static_cast<long long>(pageLimit_));
    for (long long i = start; i < total && listed < limit; ++i, ++listed) add(entries[static_cast<std::size_t>(i)]);
    auto answer = LoopbackMediaAPIAnswer::json(200, R"({"results":[)" + results + R"(],"start":)" + std::to_string(start) +
                                                        R"(,"count":)" + std::to_string(listed) + R"(,"total":)" +
                                                        std::to_string(total) + "}");
    answer.hold = holdListings_;
    return answer;
}
