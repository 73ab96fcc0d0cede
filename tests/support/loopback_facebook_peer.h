#pragma once

// Facebook played on a loopback peer (the media-API peer underneath): the Graph host answers batch POSTs
// to "/" (form fields "access_token" and "batch", a JSON array of method and relative_url) with an array
// of {"code", "body"}, and single requests to their path. FQL queries ("method/fql.query?query=" in
// batches, "fql?q=" alone) are answered by query text, other paths ("?ids=…", "<id>/og.likes?…", object
// ids) by path, each from the JSON fixtures the test sets; unknown queries answer [], like pages
// {"data": []}, "?ids=" {} and "/me" {"id": "me"}. "me/links" POSTs get a new id. The login host's
// "/dialog/oauth" answers 302 to the redirect address with the token (or a refusal) in the fragment,
// carrying the state it was given; the token endpoint "/oauth/access_token" exchanges a token for
// "<login token>-refreshed". Every Graph request is recorded with the token it came with;
// connections are counted.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/loopback_media_api_peer.h"

struct FacebookPeerRequest {
    std::string method;
    std::string relativeURL;  // as sent: "method/fql.query?query=…", "?ids=1,2", "me/links"
    std::string accessToken;
    std::map<std::string, std::string> parameters;  // the form or query parameters, decoded
    std::size_t batchIndex = 0;                      // the HTTP request that carried it
};

class LoopbackFacebookPeer {
public:
    LoopbackFacebookPeer();

    // "http://127.0.0.1:<port>": the Graph and login host settings of a client that talks to this peer.
    std::string baseURL() const { return peer_.urlFor(""); }
    // Points the client's host settings (standard user defaults) at the peer.
    void installHostSettings() const;

    // The answer to an FQL query (its exact text) or a Graph path, and the status of its part.
    void setQueryAnswer(const std::string& query, const std::string& json, int code = 200);
    void setPathAnswer(const std::string& path, const std::string& json, int code = 200);
    // The token the login page hands out ("" refuses the login), with its granted scopes.
    void setLoginAnswer(std::string token, std::string grantedScopes, long expiresIn = 3600);
    // While held, Graph answers wait for releaseAnswers().
    void holdAnswers(bool hold);
    void releaseAnswers() { peer_.release(); }

    std::vector<FacebookPeerRequest> graphRequests() const;
    // Graph HTTP requests (each one batch or one single request).
    std::size_t graphCalls() const;
    std::vector<std::string> decodedQueries() const;
    std::size_t connectionCount() const { return peer_.connectionCount(); }
    std::size_t activityReports() const;
    // The tokens handed to the token endpoint, oldest first.
    std::vector<std::string> exchangedTokens() const;
    LoopbackMediaAPIPeer& peer() { return peer_; }

    // The redirect address the login page answers for the login URL the client opened ("" when the peer
    // gives none); fetched with curl while the main queue keeps running.
    std::string redirectForLoginURL(const std::string& loginURL) const;

private:
    struct Part {
        int code = 200;
        std::string body;
    };
    std::optional<LoopbackMediaAPIAnswer> answer(const LoopbackMediaAPIRequest& request);
    Part partFor(const std::string& method, const std::string& relativeURL, const std::map<std::string, std::string>& parameters);

    mutable std::mutex mutex_;
    std::map<std::string, Part> queryAnswers_;
    std::map<std::string, Part> pathAnswers_;
    std::string loginToken_ = "peer-token";
    std::string grantedScopes_;
    long expiresIn_ = 3600;
    bool hold_ = false;
    std::vector<FacebookPeerRequest> requests_;
    std::size_t calls_ = 0;
    std::size_t activities_ = 0;
    std::vector<std::string> exchangedTokens_;
    std::size_t linkIDs_ = 100;
    LoopbackMediaAPIPeer peer_;
};
