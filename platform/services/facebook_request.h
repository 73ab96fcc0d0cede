#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"
#include "platform/services/facebook_session.h"

// One Graph request: a path (which may carry its own query, "?ids=…" or "fql?q=…"), parameters and a
// method, sent with the token its session holds when its connection starts.
class FBRequest {
public:
    FBRequest(FBSessionPtr session, std::string graphPath, ValueDictionary parameters = {}, std::string httpMethod = "GET")
        : session_(std::move(session)), graphPath_(std::move(graphPath)), parameters_(std::move(parameters)),
          httpMethod_(std::move(httpMethod)) {}
    const FBSessionPtr& session() const { return session_; }
    const std::string& graphPath() const { return graphPath_; }
    const ValueDictionary& parameters() const { return parameters_; }
    const std::string& httpMethod() const { return httpMethod_; }

private:
    FBSessionPtr session_;
    std::string graphPath_;
    ValueDictionary parameters_;
    std::string httpMethod_;
};
using FBRequestPtr = std::shared_ptr<FBRequest>;

class FBRequestConnection;
using FBRequestConnectionPtr = std::shared_ptr<FBRequestConnection>;

// Requests sent together to the Graph host: one request as itself (GET with the parameters and the
// token in the query, POST with them as a form), several as one batch POST to "/" with the form fields
// "access_token" and "batch" (a JSON array of {"method", "relative_url"[, "body"]}), whose answer is an
// array of {"code", "body"} with each body a JSON text. A result is the parsed JSON (a dictionary, a
// list or a boolean); an answer with a failure status is an error of FacebookClientErrorDomain. The
// completions run on the main queue in request order; after cancel() none runs. The token is never logged.
class FBRequestConnection : public NSObject {
public:
    using Handler = std::function<void(const FBRequestConnectionPtr&, const Value& result, const NSErrorPtr& error)>;

    static FBRequestConnectionPtr create() { return std::make_shared<FBRequestConnection>(); }

    void addRequest(FBRequestPtr request, Handler handler);
    std::size_t requestCount() const { return entries_.size(); }
    // Sends the requests on a worker; main thread.
    void start();
    void cancel() { cancelled_->store(true); }
    bool isCancelled() const { return cancelled_->load(); }

private:
    struct Entry {
        FBRequestPtr request;
        Handler handler;
    };
    std::vector<Entry> entries_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    bool started_ = false;
};
