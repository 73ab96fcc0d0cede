#include "tests/support/loopback_media_server_peer.h"

#include <algorithm>

#include "tests/support/loopback_query.h"

namespace {

std::string trimmedBasePath(std::string path) {
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

LoopbackMediaServerPeer::LoopbackMediaServerPeer(std::string type, std::string instanceID, std::string instanceName)
    : type_(std::move(type)), instanceID_(std::move(instanceID)), instanceName_(std::move(instanceName)) {
    peer_.setResponder([this](const LoopbackMediaAPIRequest& request) { return respond(request); });
}

LoopbackMediaServerPeer::~LoopbackMediaServerPeer() {
    peer_.setResponder(nullptr);
}

void LoopbackMediaServerPeer::setLibraries(std::vector<Library> libraries) {
    std::lock_guard lock(mutex_);
    libraries_ = std::move(libraries);
}

void LoopbackMediaServerPeer::setPageLimit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    pageLimit_ = limit;
}

std::string LoopbackMediaServerPeer::prefixOf(const Library& library) const {
    if (type_ == "mobile") return "/";
    return "/" + trimmedBasePath(library.basePath) + "/";
}

std::vector<std::string> LoopbackMediaServerPeer::listings(const std::string& basePath) const {
    const std::string path = type_ == "mobile" ? "/media_info" : "/" + trimmedBasePath(basePath) + "/media_info";
    std::vector<std::string> targets;
    for (const auto& request : peer_.requests()) {
        if (request.path == path) targets.push_back(request.target);
    }
    return targets;
}

std::string LoopbackMediaServerPeer::itemJSON(const std::string& library, std::size_t index) {
    const std::string id = library + "-" + std::to_string(index);
    return R"({"id":")" + id + R"(","media_type":"video","title":"Clip )" + id + R"(","file_name":")" + id +
           R"(.mp4","file_size":1000,"status":"active"})";
}

std::optional<LoopbackMediaAPIAnswer> LoopbackMediaServerPeer::respond(const LoopbackMediaAPIRequest& request) {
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
        if (auto answer = respondForLibrary(library, request.path.substr(prefix.size()), request)) return answer;
        if (type_ == "mobile") break;
    }
    return std::nullopt;
}

std::optional<LoopbackMediaAPIAnswer> LoopbackMediaServerPeer::respondForLibrary(const Library& library, const std::string& rest,
                                                                                 const LoopbackMediaAPIRequest& request) const {
    if (request.method != "GET") return std::nullopt;
    if (rest == "media_info/status") return LoopbackMediaAPIAnswer::json(200, R"({"mod_date":7})");
    // A listed item's download URL, and its file: as many bytes as the listing says.
    const std::string item = library.identifier + "-";
    if (rest.rfind("media_info/" + item, 0) == 0 && rest.size() > 15 && rest.compare(rest.size() - 4, 4, "/url") == 0) {
        const std::string id = rest.substr(11, rest.size() - 15);
        return LoopbackMediaAPIAnswer::json(200, R"({"url":")" + prefixOf(library) + "files/" + id + R"(.mp4"})");
    }
    if (rest.rfind("files/" + item, 0) == 0) {
        LoopbackMediaAPIAnswer file;
        file.body = std::string(1000, 'v');
        file.headers.emplace_back("Content-Type", "video/mp4");
        return file;
    }
    if (rest != "media_info") return std::nullopt;
    const auto query = loopbackQueryOf(request.target);
    const long long start = std::max(0LL, loopbackQueryNumber(query, "start", 0));
    const long long asked = std::max(0LL, loopbackQueryNumber(query, "count", 100000));
    const long long total = static_cast<long long>(library.items);
    const long long limit = std::min(asked, static_cast<long long>(pageLimit_));
    std::string results;
    long long listed = 0;
    for (long long i = start; i < total && listed < limit; ++i, ++listed) {
        results += (results.empty() ? "" : ",") + itemJSON(library.identifier, static_cast<std::size_t>(i));
    }
    if (type_ == "mobile") return LoopbackMediaAPIAnswer::json(200, "[" + results + "]");
    return LoopbackMediaAPIAnswer::json(200, R"({"results":[)" + results + R"(],"start":)" + std::to_string(start) +
                                                 R"(,"count":)" + std::to_string(listed) + R"(,"total":)" +
                                                 std::to_string(total) + "}");
}
