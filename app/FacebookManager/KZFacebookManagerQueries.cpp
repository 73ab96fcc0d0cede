#include <regex>

#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/foundation/ns_log.h"

namespace {

const char* const kUserColumns = "SELECT uid, first_name, last_name, name, email, pic_square FROM user WHERE ";
const char* const kVideoColumns = "SELECT vid, owner, title, link, length, created_time, src, src_hq, description FROM video WHERE ";
const char* const kFriendsOf = "(SELECT uid1 FROM friend WHERE uid2 = ";

std::string limitClause(int limit) { return limit != 0 ? "LIMIT " + std::to_string(limit) : std::string(); }

std::string joinedPathParts(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += ",";
        text += percentEncode(part, "");
    }
    return text;
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string KZFacebookManager::userDataQueryForUser(const std::string& user) { return kUserColumns + std::string("uid=") + user; }

std::string KZFacebookManager::friendListQueryForUser(const std::string& user) {
    return kUserColumns + std::string("uid IN ") + kFriendsOf + user + ")";
}

std::string KZFacebookManager::sharedLinksQueryForUser(const std::string& user, int limit) {
    return "SELECT post_id, attachment, likes, source_id, created_time FROM stream WHERE type = 80 AND source_id = " + user +
           " ORDER BY created_time DESC " + limitClause(limit);
}

std::string KZFacebookManager::sharedLinksQueryForAllFriendsOfUser(const std::string& user, int limit) {
    return "SELECT post_id, attachment, likes, source_id FROM stream WHERE type = 80 AND source_id IN " + std::string(kFriendsOf) +
           user + ") ORDER BY created_time DESC " + limitClause(limit);
}

std::string KZFacebookManager::uploadedVideosQueryForUser(const std::string& user) {
    return kVideoColumns + std::string("owner = ") + user + " ORDER BY created_time DESC";
}

std::string KZFacebookManager::uploadedVideosQueryForAllFriendsOfUser(const std::string& user) {
    return kVideoColumns + std::string("owner IN ") + kFriendsOf + user + ") ORDER BY created_time DESC";
}

std::string KZFacebookManager::taggedVideosQueryForUser(const std::string& user) {
    return "SELECT vid, owner, title, link, length, created_time, src, src_hq, thumbnail_link, description FROM video WHERE vid IN "
           "(SELECT vid FROM video_tag WHERE subject = " + user + ")";
}

std::optional<std::string> KZFacebookManager::videoDetailsQueryForUploadedVideoID(const std::string& videoID) {
    if (!allDigits(videoID)) return std::nullopt;
    return kVideoColumns + std::string("vid = ") + videoID;
}

std::string KZFacebookManager::appInfoQuery() const {
    auto session = FBSession::activeSession();
    const std::string appID = session ? session->appID() : std::string();
    // The application id is configuration, but it goes into a query: only digits are taken.
    return "SELECT app_id, display_name, namespace FROM application WHERE app_id = " + (allDigits(appID) ? appID : "0");
}

std::string KZFacebookManager::globalStatsQueryForLinks(const std::vector<std::string>& links) {
    std::string list;
    for (const auto& link : links) {
        if (!list.empty()) list += ", ";
        list += '"';
        for (char c : link) {
            if (c == '"' || c == '\\') list += '\\';
            list += c;
        }
        list += '"';
    }
    return "SELECT like_count, share_count, comment_count, url FROM link_stat WHERE url IN (" + list + ")";
}

std::vector<std::string> KZFacebookManager::globalStatsQueriesForLinks(const std::vector<std::string>& links) {
    std::vector<std::string> queries;
    for (const auto& group : divideArrayIntoSubArrays(links, 10)) queries.push_back(globalStatsQueryForLinks(group));
    return queries;
}

std::string KZFacebookManager::embedVideoDetailsGraphPathForVideos(const std::vector<std::string>& videoIDs) {
    return "?ids=" + joinedPathParts(videoIDs) + "&fields=id,format";
}

std::vector<std::string> KZFacebookManager::embedVideoDetailsGraphPathsForVideos(const std::vector<std::string>& videoIDs) {
    std::vector<std::string> paths;
    for (const auto& group : divideArrayIntoSubArrays(videoIDs, 30)) paths.push_back(embedVideoDetailsGraphPathForVideos(group));
    return paths;
}

std::string KZFacebookManager::objectDetailsPathWithIDs(const std::vector<std::string>& objectIDs) {
    return "?ids=" + joinedPathParts(objectIDs);
}

std::string KZFacebookManager::likeActionsPathForUser(const std::string& user, int offset, int limit) {
    return percentEncode(user, "") + "/og.likes?offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit);
}

std::vector<std::string> KZFacebookManager::likeActionsPathsForUser(const std::string& user, int total) {
    std::vector<std::string> paths;
    for (int offset = 0; offset < total; offset += 50) paths.push_back(likeActionsPathForUser(user, offset, std::min(50, total - offset)));
    return paths;
}

std::string KZFacebookManager::likesGraphPathForObject(const std::string& objectID) { return percentEncode(objectID, "") + "/likes"; }

std::string KZFacebookManager::percentEncodedQuery(const std::string& query) {
    // Everything outside the unreserved characters is escaped, the reserved ones included.
    return percentEncode(query, "");
}

std::string KZFacebookManager::graphPathForFQLQuery(const std::string& query) { return "fql?q=" + percentEncodedQuery(query); }

std::string KZFacebookManager::batchPathForFQLQuery(const std::string& query) {
    return "method/fql.query?query=" + percentEncodedQuery(query);
}

bool KZFacebookManager::isSafeObjectID(const std::string& objectID) {
    static const std::regex pattern("[0-9]+(_[0-9]+)?");
    return std::regex_match(objectID, pattern);
}

std::vector<std::string> KZFacebookManager::safeObjectIDs(const std::vector<std::string>& objectIDs) {
    std::vector<std::string> safe;
    for (const auto& objectID : objectIDs) {
        if (isSafeObjectID(objectID)) safe.push_back(objectID);
        else NSLog("Facebook: an id of an answer is no Facebook id; it is skipped (%zu characters)", objectID.size());
    }
    return safe;
}
