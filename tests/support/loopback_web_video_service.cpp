/*
 * Plays a web video service from canned bodies that a test sets beforehand. The setters store each
 * body under the path, query or video id it belongs to, and answer, installed as the peer's
 * responder, looks the request up there under the same mutex. The static helpers build bodies in
 * the service's formats but store nothing, so their results still have to go through a setter.
 * Only channel listings change from one request to the next, moving through their list of bodies.
 */
#include "tests/support/loopback_web_video_service.h"

#include <cctype>
#include <cstdio>

#include "tests/support/loopback_query.h"

namespace {

// Escapes everything but letters, digits and "-_.~", so a space becomes "%20" and a comma "%2C".
// The unsigned char matters: std::isalnum is undefined for negative values, and "%02X" must see
// one byte.
std::string formEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

}  // namespace

LoopbackWebVideoService::LoopbackWebVideoService() {
    peer_.setResponder([this](const LoopbackMediaAPIRequest& request) { return answer(request); });
}

// Empty arguments leave their member out, so record("v1", "", "T", "") gives
// {"id":"v1","title":"T"}. Values are inserted as given, and extraMembers is ready JSON members
// without a leading comma.
std::string LoopbackWebVideoService::record(const std::string& id, const std::string& hostURL, const std::string& title,
                                            const std::string& extraMembers) {
    std::string text = "{";
    auto add = [&text](const std::string& member) {
        // A length above 1 means a member already follows the opening brace.
        if (text.size() > 1) text += ",";
        text += member;
    };
    if (!id.empty()) add("\"id\":\"" + id + "\"");
    if (!hostURL.empty()) add("\"host_url\":\"" + hostURL + "\"");
    if (!title.empty()) add("\"title\":\"" + title + "\"");
    if (!extraMembers.empty()) add(extraMembers);
    return text + "}";
}

// The bodies are successive answers to the same path, and the last one repeats once the others are
// used up.
void LoopbackWebVideoService::setChannel(const std::string& channel, std::vector<std::string> bodies) {
    std::lock_guard lock(mutex_);
    channels_["/api/channels/" + channel + "/videos"] = std::move(bodies);
}

void LoopbackWebVideoService::setSearchResults(std::string body) {
    std::lock_guard lock(mutex_);
    search_ = std::move(body);
}

// The query must be written as it appears in the request target, escapes included, because the
// lookup does not decode it.
void LoopbackWebVideoService::setSearchResultsFor(const std::string& query, std::string body) {
    std::lock_guard lock(mutex_);
    searchesFor_[query] = std::move(body);
}

void LoopbackWebVideoService::setUserRecord(std::string body) {
    std::lock_guard lock(mutex_);
    userRecord_ = std::move(body);
}

void LoopbackWebVideoService::setBookmarks(std::string fullBody, std::string deltaBody) {
    std::lock_guard lock(mutex_);
    bookmarks_ = std::move(fullBody);
    bookmarkDeltas_ = std::move(deltaBody);
}

void LoopbackWebVideoService::setShortURL(std::string shortURL) {
    std::lock_guard lock(mutex_);
    shortURL_ = std::move(shortURL);
}

void LoopbackWebVideoService::setPage(const std::string& videoID, std::string html) {
    std::lock_guard lock(mutex_);
    pages_["/watch/" + videoID] = std::move(html);
}

std::string LoopbackWebVideoService::pageWithVideoHostURL(const std::string& url) {
    return "<html><head><title>A video</title><meta property='og:title' content='A video'>"
           "<meta property='kz:video_host_url' content='" + url + "'></head><body></body></html>";
}

void LoopbackWebVideoService::setVideoInfo(const std::string& videoID, std::string body) {
    std::lock_guard lock(mutex_);
    videoInfo_[videoID] = std::move(body);
}

std::string LoopbackWebVideoService::videoInfo(const std::vector<std::pair<int, std::string>>& formatsAndStreamURLs) {
    std::string formats;
    std::string streams;
    for (const auto& [format, url] : formatsAndStreamURLs) {
        if (!formats.empty()) formats += ",";
        formats += std::to_string(format) + "/1280x720/9/0/115";
        if (!streams.empty()) streams += ",";
        streams += "url=" + formEncoded(url) + "&sig=S" + std::to_string(format) + "&itag=" + std::to_string(format);
    }
    // The format list is encoded twice, the stream map once, as the service writes them.
    return "status=ok&fmt_list=" + formEncoded(formEncoded(formats)) +
           "&url_encoded_fmt_stream_map=" + formEncoded(streams) + "&title=A+video";
}

// Matches the exact path and returns copies, so the result does not change as more requests
// arrive.
std::vector<LoopbackMediaAPIRequest> LoopbackWebVideoService::requestsTo(const std::string& path) const {
    std::vector<LoopbackMediaAPIRequest> found;
    for (auto& request : peer_.requests())
        if (request.path == path) found.push_back(request);
    return found;
}

std::optional<LoopbackMediaAPIAnswer> LoopbackWebVideoService::answer(const LoopbackMediaAPIRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string& path = request.path;
    // A channel set with no bodies is passed over here, which also keeps size() - 1 below from
    // wrapping.
    if (auto channel = channels_.find(path); channel != channels_.end() && !channel->second.empty()) {
        // The counter starts at 0 on first use. With two bodies the index used runs 0, 1, 1 and so
        // on.
        std::size_t& index = channelAnswers_[path];
        const std::string& body = channel->second[std::min(index, channel->second.size() - 1)];
        ++index;
        return LoopbackMediaAPIAnswer::json(200, body);
    }
    if (path == "/api/search.json") {
        // A search without "q" looks up the empty string, and a query with no body of its own gets
        // the general results.
        const auto answered = searchesFor_.find(loopbackQueryOf(request.target)["q"]);
        return LoopbackMediaAPIAnswer::json(200, answered == searchesFor_.end() ? search_ : answered->second);
    }
    // Has to come before the "/api/users/" prefix test, which would answer this path with the
    // bookmarks.
    if (path == "/api/users/me") return LoopbackMediaAPIAnswer::json(200, userRecord_);
    if (path.rfind("/api/users/", 0) == 0) {
        if (request.method == "GET" && path.size() > 7 && path.compare(path.size() - 7, 7, "/deltas") == 0)
            return LoopbackMediaAPIAnswer::json(200, bookmarkDeltas_);
        // Other reads below a user give the full bookmarks, and other methods get an empty object
        // without changing what later reads return.
        if (request.method == "GET") return LoopbackMediaAPIAnswer::json(200, bookmarks_);
        return LoopbackMediaAPIAnswer::json(200, "{}");
    }
    if (path == "/api/shorten") return LoopbackMediaAPIAnswer::json(200, "{\"shortUrl\":\"" + shortURL_ + "\"}");
    if (auto page = pages_.find(path); page != pages_.end()) {
        LoopbackMediaAPIAnswer html;
        html.body = page->second;
        html.headers.emplace_back("Content-Type", "text/html; charset=ISO-8859-1");
        return html;
    }
    if (path == "/get_video_info") {
        const std::string marker = "video_id=";
        const std::size_t at = request.target.find(marker);
        // The id runs to the end of the target, so video_id has to be the last parameter for the
        // lookup to match.
        const std::string id = at == std::string::npos ? "" : request.target.substr(at + marker.size());
        if (auto info = videoInfo_.find(id); info != videoInfo_.end()) {
            LoopbackMediaAPIAnswer form;
            form.body = info->second;
            form.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
            return form;
        }
        // An unknown video gets a form body saying it failed, rather than no answer, so the
        // client's own reading of status=fail is exercised.
        LoopbackMediaAPIAnswer refused;
        refused.body = "status=fail&reason=Invalid+parameters.";
        return refused;
    }
    return std::nullopt;
}
