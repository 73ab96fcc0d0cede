/*
 * Plays the Graph and login hosts from tables of prepared answers. The peer hands each request to
 * answer(), which first serves the login dialog, the token exchange and the activity reports; what
 * is left counts as a Graph call, is recorded, and gets its body from partFor(), once for a single
 * request or once per entry of a batch. Tests fill the tables and read the records from their own
 * threads while the peer answers, so the setters, getters and answer() share mutex_. An answer has
 * to be set before the request it is meant for arrives.
 */
#include "tests/support/loopback_facebook_peer.h"

#include <algorithm>

#include "platform/foundation/json.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/facebook_session.h"
#include "tests/support/curl_client.h"

namespace {

// Pluses become spaces before the percent decoding, so an encoded plus survives: "a+b%2Bc" gives
// "a b+c". Text that can't be decoded gives "".
std::string formDecoded(std::string text) {
    std::replace(text.begin(), text.end(), '+', ' ');
    return percentDecode(text).value_or("");
}

// Splits at "&" and then at the first "=" of each pair: "a=1&b&c=x=y" gives a "1", b "" and c
// "x=y". Empty pairs are skipped, and a repeated name keeps its last value.
std::map<std::string, std::string> formFields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (!pair.empty()) fields[formDecoded(pair.substr(0, equals))] = equals == std::string::npos ? "" : formDecoded(pair.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}

// "path?query" split, the query's fields decoded.
std::pair<std::string, std::map<std::string, std::string>> splitTarget(const std::string& target) {
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return {target, {}};
    return {target.substr(0, question), formFields(target.substr(question + 1))};
}

LoopbackMediaAPIAnswer json(int status, std::string body, bool hold) {
    auto answer = LoopbackMediaAPIAnswer::json(status, std::move(body));
    answer.hold = hold;
    return answer;
}

}  // namespace

LoopbackFacebookPeer::LoopbackFacebookPeer() {
    peer_.setResponder([this](const LoopbackMediaAPIRequest& request) { return answer(request); });
}

// Both settings get the same address; answer() tells the two hosts apart by path alone.
void LoopbackFacebookPeer::installHostSettings() const {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(baseURL()), FacebookGraphURLKey);
    defaults->setObject(Value(baseURL()), FacebookLoginURLKey);
}

void LoopbackFacebookPeer::setQueryAnswer(const std::string& query, const std::string& body, int code) {
    std::lock_guard lock(mutex_);
    queryAnswers_[query] = {code, body};
}

// The key is the relative URL with its query, as in "?ids=1,2", without the access token of a
// single request. Only "me/links" posts are looked up by the bare path.
void LoopbackFacebookPeer::setPathAnswer(const std::string& path, const std::string& body, int code) {
    std::lock_guard lock(mutex_);
    pathAnswers_[path] = {code, body};
}

void LoopbackFacebookPeer::setLoginAnswer(std::string token, std::string grantedScopes, long expiresIn) {
    std::lock_guard lock(mutex_);
    loginToken_ = std::move(token);
    grantedScopes_ = std::move(grantedScopes);
    expiresIn_ = expiresIn;
}

// The flag is read as an answer is built, so changing it leaves answers already built as they
// were.
void LoopbackFacebookPeer::holdAnswers(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

std::vector<FacebookPeerRequest> LoopbackFacebookPeer::graphRequests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackFacebookPeer::graphCalls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> LoopbackFacebookPeer::exchangedTokens() const {
    std::lock_guard lock(mutex_);
    return exchangedTokens_;
}

std::size_t LoopbackFacebookPeer::activityReports() const {
    std::lock_guard lock(mutex_);
    return activities_;
}

// Takes no lock itself: graphRequests() locks the mutex, which isn't recursive, and hands back a
// copy to walk through.
std::vector<std::string> LoopbackFacebookPeer::decodedQueries() const {
    std::vector<std::string> queries;
    for (const auto& request : graphRequests()) {
        auto [path, fields] = splitTarget(request.relativeURL);
        if (path == "method/fql.query") queries.push_back(fields["query"]);
        else if (path == "fql") queries.push_back(fields["q"]);
    }
    return queries;
}

// Called with mutex_ held, since it reads the tables and counts up linkIDs_. Prepared answers come
// before the built-in ones, and the 404 is left for paths that match neither.
LoopbackFacebookPeer::Part LoopbackFacebookPeer::partFor(const std::string& method, const std::string& relativeURL,
                                                         const std::map<std::string, std::string>& parameters) {
    auto [path, fields] = splitTarget(relativeURL);
    // Only the path used for the built-in cases loses its slash; the table lookup below uses the
    // relative URL as given.
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path == "method/fql.query" || path == "fql") {
        const std::string query = path == "fql" ? fields["q"] : fields["query"];
        auto found = queryAnswers_.find(query);
        if (found != queryAnswers_.end()) return found->second;
        return {200, path == "fql" ? "{\"data\": []}" : "[]"};
    }
    if (method == "POST" && path == "me/links") {
        auto found = pathAnswers_.find(path);
        if (found != pathAnswers_.end()) return found->second;
        // Counted up before use, so the first link gets the id 101.
        return {200, "{\"id\": \"" + std::to_string(++linkIDs_) + "\"}"};
    }
    (void)parameters;
    auto found = pathAnswers_.find(relativeURL);
    if (found != pathAnswers_.end()) return found->second;
    if (path.find("/og.likes") != std::string::npos) return {200, "{\"data\": []}"};
    if (path.empty() && fields.count("ids")) return {200, "{}"};
    if (path == "me") return {200, "{\"id\": \"me\"}"};
    return {404, "{\"error\": {\"message\": \"Unknown path\", \"code\": 803}}"};
}

// Holds the lock for the whole request, so the record, the call number and the answer chosen
// belong together.
std::optional<LoopbackMediaAPIAnswer> LoopbackFacebookPeer::answer(const LoopbackMediaAPIRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.path == "/dialog/oauth") {
        auto [path, fields] = splitTarget(request.target);
        // With no token set the login is refused. With no granted scopes set, the ones the client
        // asked for are granted.
        std::string fragment = loginToken_.empty()
                                   ? "error=access_denied"
                                   : "access_token=" + percentEncode(loginToken_, "") + "&expires_in=" + std::to_string(expiresIn_) +
                                         "&granted_scopes=" + percentEncode(grantedScopes_.empty() ? fields["scope"] : grantedScopes_, ",");
        fragment += "&state=" + percentEncode(fields["state"], "");
        LoopbackMediaAPIAnswer redirect;
        redirect.status = 302;
        redirect.headers.emplace_back("Location", fields["redirect_uri"] + "#" + fragment);
        return redirect;
    }
    if (request.method == "POST" && request.path == "/oauth/access_token") {
        auto fields = formFields(request.body);
        exchangedTokens_.push_back(fields["fb_exchange_token"]);
        return json(200, "{\"access_token\": \"" + loginToken_ + "-refreshed\", \"expires_in\": 5184000}", false);
    }
    // The length test also guards the subtraction: for a path of ten characters, size() - 11 would
    // wrap round to npos and equal a failed rfind().
    if (request.method == "POST" && request.path.size() > 11 && request.path.rfind("/activities") == request.path.size() - 11) {
        ++activities_;
        return json(200, "{\"success\": true}", false);
    }
    // Numbered from 0 before counting, and shared by all parts of a batch, so a test can tell
    // which requests travelled together.
    const std::size_t batchIndex = calls_++;
    auto form = formFields(request.body);
    if (request.method == "POST" && request.path == "/" && form.count("batch")) {
        const Value batch = NSJSONSerialization::JSONObjectWithString(form["batch"]);
        ValueArray parts;
        for (std::size_t i = 0; i < batch.count(); ++i) {
            const std::string method = batch[i]["method"].stringValue();
            const std::string relativeURL = batch[i]["relative_url"].stringValue();
            const auto parameters = formFields(batch[i]["body"].stringValue());
            requests_.push_back({method, relativeURL, form["access_token"], parameters, batchIndex});
            Part part = partFor(method, relativeURL, parameters);
            parts.push_back(Value(ValueDictionary{{"code", Value(part.code)}, {"body", Value(part.body)}}));
        }
        // The batch itself answers 200 even when parts fail; each part carries its own code.
        return json(200, NSJSONSerialization::stringWithJSONObject(Value(parts)), hold_);
    }
    // Drops the leading slash, so single requests are recorded in the form batches use: "/me"
    // becomes "me".
    std::string relativeURL = request.target.substr(1);
    auto [path, query] = splitTarget(relativeURL);
    auto parameters = request.method == "POST" ? form : query;
    const std::string token = parameters["access_token"];
    parameters.erase("access_token");
    // The recorded path is the one the client asked for, without the token it added.
    const std::size_t tokenAt = relativeURL.find("access_token=");
    // The separator before the token goes with it: "?ids=1,2&access_token=T" is recorded, and
    // looked up, as "?ids=1,2".
    if (tokenAt != std::string::npos) {
        const std::size_t end = relativeURL.find('&', tokenAt);
        relativeURL.erase(tokenAt > 0 ? tokenAt - 1 : tokenAt, end == std::string::npos ? std::string::npos : end - tokenAt + 1);
    }
    requests_.push_back({request.method, relativeURL, token, parameters, batchIndex});
    Part part = partFor(request.method, relativeURL, parameters);
    return json(part.code, part.body, hold_);
}

// Must not hold mutex_ here: the peer needs it in answer() to serve this very request.
std::string LoopbackFacebookPeer::redirectForLoginURL(const std::string& loginURL) const {
    return runCurl({loginURL}).header("location");
}
