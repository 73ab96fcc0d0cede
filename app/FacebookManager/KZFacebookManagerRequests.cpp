#include <cerrno>
#include <set>

#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/dispatch/queue.h"

namespace {

const char* const kManagerErrorDomain = "KZFacebookManager";
const long kExpiredTokenCode = 190;

NSErrorPtr managerError(const char* description) {
    return NSError::errorWithDomain(kManagerErrorDomain, -1, {{NSLocalizedDescriptionKey, Value(description)}});
}

NSErrorPtr invalidIDError() { return posixError(EINVAL); }

// The library's error with only its description kept.
NSErrorPtr rewrapped(const NSErrorPtr& error) {
    if (!error) return nullptr;
    return NSError::errorWithDomain(error->domain(), error->code(),
                                    {{NSLocalizedDescriptionKey, Value(error->localizedDescription())}});
}

}  // namespace

// One batch's bookkeeping, touched on the main queue only.
struct KZFacebookManager::Batch {
    std::set<std::size_t> pending;
    NSErrorPtr firstError;
    bool errorRecorded = false;
    Handler success;
    ErrorHandler failure;
    Generation generation = 0;
};

std::size_t KZFacebookManager::activeDataConnectionCount() const {
    std::lock_guard lock(dataMutex_);
    return activeDataConnections_.size();
}

void KZFacebookManager::registerConnection(const FBRequestConnectionPtr& connection, std::size_t requests) {
    std::lock_guard lock(dataMutex_);
    activeDataConnections_[connection.get()] = {connection, requests};
}

void KZFacebookManager::connectionAnswered(const FBRequestConnectionPtr& connection) {
    // A connection stays registered until its last answer, so that logout can still cancel it.
    std::lock_guard lock(dataMutex_);
    auto found = activeDataConnections_.find(connection.get());
    if (found != activeDataConnections_.end() && --found->second.unanswered == 0) activeDataConnections_.erase(found);
}

void KZFacebookManager::startBatchRequestWithDataQueries(const std::vector<KZPairPtr>& queries, Handler success,
                                                         ErrorHandler failure) {
    auto session = FBSession::activeSession();
    if (queries.empty()) {
        if (success) success();
        return;
    }
    std::vector<KZPairPtr> named = queries;
    if (named.size() == 1) named.push_back(KZPair::pairWithFirstObject(Value("dummyKey"), Value("/me")));
    auto batch = std::make_shared<Batch>();
    batch->success = std::move(success);
    batch->failure = std::move(failure);
    batch->generation = generation();
    for (std::size_t i = 0; i < named.size(); ++i) batch->pending.insert(i);

    auto weak = weakSelf();
    FBRequestConnectionPtr connection;
    auto startConnection = [&] {
        registerConnection(connection, connection->requestCount());
        connection->start();
        connection.reset();
    };
    for (std::size_t index = 0; index < named.size(); ++index) {
        if (!connection) connection = FBRequestConnection::create();
        const std::string name = named[index]->firstObject().stringValue();
        const std::string path = named[index]->secondObject().stringValue();
        connection->addRequest(
            std::make_shared<FBRequest>(session, path),
            [weak, batch, index, name](const FBRequestConnectionPtr& answered, const Value& result, const NSErrorPtr& error) {
                NSErrorPtr libraryError = rewrapped(error);
                DispatchQueue::global()->async([weak, batch, index, name, answered, result, libraryError] {
                    auto manager = weak.lock();
                    if (!manager) return;
                    NSErrorPtr answerError =
                        manager->didReceiveResponseWithKey(name, answered, result, libraryError, batch->generation);
                    DispatchQueue::main()->sync([&] {
                        // A batch of a session that ended meanwhile reports nothing.
                        if (batch->generation != manager->generation()) return;
                        if (!batch->errorRecorded && answerError) {
                            batch->firstError = answerError;
                            batch->errorRecorded = true;
                        }
                        manager->connectionAnswered(answered);
                        batch->pending.erase(index);
                        if (!batch->pending.empty()) return;
                        if (batch->firstError) {
                            if (batch->failure) batch->failure(batch->firstError);
                        } else if (batch->success) {
                            batch->success();
                        }
                    });
                });
            });
        if (connection->requestCount() == 31) startConnection();
    }
    if (connection) startConnection();
}

FBRequestConnectionPtr KZFacebookManager::startRequestWithDataQuery(const std::string& path, const std::string& name,
                                                                    Handler success, ErrorHandler failure) {
    auto connection = FBRequestConnection::create();
    auto weak = weakSelf();
    const Generation started = generation();
    connection->addRequest(
        std::make_shared<FBRequest>(FBSession::activeSession(), path),
        [weak, name, started, success, failure](const FBRequestConnectionPtr& answered, const Value& result,
                                                const NSErrorPtr& error) {
            DispatchQueue::global()->async([weak, name, started, success, failure, answered, result, error] {
                auto manager = weak.lock();
                if (!manager) return;
                NSErrorPtr answerError = manager->didReceiveResponseWithKey(name, answered, result, error, started);
                DispatchQueue::main()->sync([&] {
                    if (started != manager->generation()) return;
                    manager->connectionAnswered(answered);
                    if (answerError) {
                        if (failure) failure(answerError);
                    } else if (success) {
                        success();
                    }
                });
            });
        });
    registerConnection(connection, 1);
    connection->start();
    return connection;
}

NSErrorPtr KZFacebookManager::didReceiveResponseWithKey(const std::string& name, const FBRequestConnectionPtr&,
                                                        const Value& result, const NSErrorPtr& error, Generation generation) {
    NSErrorPtr failure = error ? error : errorFromFBResult(result);
    if (!failure) {
        auto handler = receivedDataHandlers_.find(name);
        if (handler != receivedDataHandlers_.end() && generation == this->generation()) (this->*handler->second)(result, generation);
        return nullptr;
    }
    if (failure->domain() == KZFacebookManagerErrorDomain && failure->code() == KZFacebookManagerErrorCodeResponse) {
        auto code = failure->userInfo().find(KZFacebookManagerErrorResponseCodeKey);
        if (code != failure->userInfo().end() && code->second.integerValue() == kExpiredTokenCode) {
            // The token is no longer valid: the user is signed out.
            std::weak_ptr<NSObject> weak = weak_from_this();
            DispatchQueue::main()->async([weak] {
                if (auto manager = std::static_pointer_cast<KZFacebookManager>(weak.lock())) manager->logout();
            });
        }
    }
    return failure;
}

void KZFacebookManager::executeFQLQuery(const std::string& query, ResultHandler handler) {
    auto queue = DispatchQueue::currentOrMain();
    auto connection = FBRequestConnection::create();
    connection->addRequest(std::make_shared<FBRequest>(FBSession::activeSession(), graphPathForFQLQuery(query)),
                           [queue, handler](const FBRequestConnectionPtr&, const Value& result, const NSErrorPtr& error) {
                               queue->async([handler, result, error] {
                                   if (handler) handler(result, error);
                               });
                           });
    connection->start();
}

FBRequestConnectionPtr KZFacebookManager::requestDetailsForObjectID(const std::string& objectID, ResultHandler handler) {
    if (safeObjectIDs({objectID}).empty()) {
        if (handler) handler(Value(), invalidIDError());
        return nullptr;
    }
    auto connection = FBRequestConnection::create();
    connection->addRequest(std::make_shared<FBRequest>(FBSession::activeSession(), percentEncode(objectID, "")),
                           [handler](const FBRequestConnectionPtr&, const Value& result, const NSErrorPtr& error) {
                               NSErrorPtr failure = error;
                               if (!failure && !result) failure = managerError("Response is empty");
                               if (!failure) failure = errorFromFBResult(result);
                               if (handler) handler(result, failure);
                           });
    connection->start();
    return connection;
}

FBRequestConnectionPtr KZFacebookManager::requestDetailsForObjectIDs(const std::vector<std::string>& objectIDs,
                                                                     DetailsHandler handler) {
    const std::set<std::string> distinct(objectIDs.begin(), objectIDs.end());
    if (distinct.empty()) {
        if (handler) handler({});
        return nullptr;
    }
    auto queue = DispatchQueue::currentOrMain();
    auto details = std::make_shared<ValueDictionary>();
    const std::size_t expected = distinct.size();
    // Ids that are no Facebook ids are answered with an error entry, without a request.
    for (const auto& objectID : distinct) {
        if (!isSafeObjectID(objectID)) (*details)[objectID] = Value(invalidIDError());
    }
    if (details->size() == expected) {
        if (handler) handler(*details);
        return nullptr;
    }
    auto connection = FBRequestConnection::create();
    for (const auto& objectID : safeObjectIDs({distinct.begin(), distinct.end()})) {
        connection->addRequest(
            std::make_shared<FBRequest>(FBSession::activeSession(), percentEncode(objectID, "")),
            [queue, details, expected, handler, objectID](const FBRequestConnectionPtr&, const Value& result,
                                                          const NSErrorPtr& error) {
                queue->async([details, expected, handler, objectID, result, error] {
                    Value entry;
                    if (error) entry = Value(error);
                    else if (result) entry = errorFromFBResult(result) ? Value(errorFromFBResult(result)) : result;
                    else entry = Value(managerError("Response is empty"));
                    (*details)[objectID] = entry;
                    if (details->size() == expected && handler) handler(*details);
                });
            });
    }
    connection->start();
    return connection;
}
