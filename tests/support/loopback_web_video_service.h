#pragma once

// The web-video service, its video-info service and its shortener on one loopback peer: channel lists
// under "/api/channels/<channel>/videos", search under "/api/search.json", the user record and the
// bookmark lists, adds and removes under "/api/users/...", shortening under "/api/shorten", video pages
// under "/watch/<id>" and the video-info answers under "/get_video_info". Answers are set per path;
// the peer's scripts come first, so a test can answer any one request otherwise.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/loopback_media_api_peer.h"

class LoopbackWebVideoService {
public:
    LoopbackWebVideoService();

    LoopbackMediaAPIPeer& peer() { return peer_; }
    // "webvideo.localhost:<port>" (a loopback name, so that the service's pages are told apart from
    // other loopback peers): the "webservice.hostname" and video-info host settings of this service.
    std::string hostAndPort() const { return "webvideo.localhost:" + std::to_string(peer_.port()); }
    std::string pageURL(const std::string& videoID) const { return "http://" + hostAndPort() + "/watch/" + videoID; }

    // A list record as the service writes it; empty texts are left out, "null" is written as null.
    static std::string record(const std::string& id, const std::string& hostURL, const std::string& title,
                              const std::string& extraMembers = "");

    // The answers, in order, to a channel's list (the last one repeats).
    void setChannel(const std::string& channel, std::vector<std::string> bodies);
    void setSearchResults(std::string body);
    // The answer to the searches for this text alone (the "q" asked, escapes kept), in place of the above.
    void setSearchResultsFor(const std::string& query, std::string body);
    void setUserRecord(std::string body);
    // The bookmark list of the bookmark user, in full and as the changes since any time.
    void setBookmarks(std::string fullBody, std::string deltaBody = "[]");
    void setShortURL(std::string shortURL);
    // A page whose meta tag names the video's page on the video host.
    void setPage(const std::string& videoID, std::string html);
    static std::string pageWithVideoHostURL(const std::string& url);
    // The video-info answer for a video id: form-encoded formats and streams.
    void setVideoInfo(const std::string& videoID, std::string body);
    static std::string videoInfo(const std::vector<std::pair<int, std::string>>& formatsAndStreamURLs);

    std::vector<LoopbackMediaAPIRequest> requestsTo(const std::string& path) const;

private:
    std::optional<LoopbackMediaAPIAnswer> answer(const LoopbackMediaAPIRequest& request);

    LoopbackMediaAPIPeer peer_;
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> channels_;
    std::map<std::string, std::size_t> channelAnswers_;
    std::string search_ = "[]";
    std::map<std::string, std::string> searchesFor_;
    std::string userRecord_ = "{}";
    std::string bookmarks_ = "[]";
    std::string bookmarkDeltas_ = "[]";
    std::string shortURL_;
    std::map<std::string, std::string> pages_;
    std::map<std::string, std::string> videoInfo_;
};
