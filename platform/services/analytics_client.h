#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/value.h"

class AnalyticsClient;

// Settings key of the address that receives the event batches; empty (the default) keeps every event
// on the machine.
inline const char* const AnalyticsClientEndpointKey = "analyticsEndpointURL";

// Asked by the client, under its lock, before its queue changes.
class AnalyticsClientDelegate {
public:
    virtual ~AnalyticsClientDelegate() = default;
    // Before a new event joins the queue: the delegate may drop queued events (the oldest are first).
    virtual void analyticsWillCacheEvent(AnalyticsClient&, std::deque<ValueDictionary>& /*queue*/) {}
    // Before the queue is written to its archive: the delegate may drop events from the list.
    virtual void analyticsWillArchiveEvents(AnalyticsClient&, std::vector<ValueDictionary>& /*events*/) {}
};

// The client of the analytics service of one project token. It queues named events with their
// properties ({"event": name, "properties": dictionary}) and sends the queue on request as JSON
// batches ({"token": token, "events": [...]}) by HTTP POST to the endpoint setting; a failed send keeps
// the events. The queue is archived under the app's Library folder when the app enters the background
// or terminates, and read back (and the archive removed) when a client of the same token is made.
// The client never flushes by itself: the interval and the background-flush and activity-indicator
// switches are kept as given. Every operation is callable from any thread.
class AnalyticsClient : public NSObject {
public:
    AnalyticsClient(std::string token, double flushInterval);
    ~AnalyticsClient() override;

    double flushInterval() const;
    bool flushOnBackground() const;
    void setFlushOnBackground(bool flush);
    bool showNetworkActivityIndicator() const;
    void setShowNetworkActivityIndicator(bool show);
    std::shared_ptr<AnalyticsClientDelegate> delegate() const;
    void setDelegate(std::weak_ptr<AnalyticsClientDelegate> delegate);

    virtual void track(const std::string& event, const ValueDictionary& properties);
    // Events queued, those of a send under way included.
    virtual std::size_t queuedEventCount() const;
    std::vector<ValueDictionary> queuedEvents() const;
    // Starts sending the queue in batches on the client's own queue; nothing when a send is under way,
    // the queue is empty or no endpoint is set. The calling thread's run loop gets a block that waits for
    // the send to end, so a caller that turns its run loop while isFlushing() returns once it ended.
    virtual void flush();
    virtual bool isFlushing() const;
    // Writes the queue to the archive now.
    void archive();

    // The archive of the client of a token.
    static std::string archivePathForToken(const std::string& token);

private:
    struct SendState;
    void sendBatches(const std::string& endpoint, std::shared_ptr<SendState> state);
    void unarchive();

    const std::string token_;
    const double flushInterval_;
    const DispatchQueuePtr sendQueue_;
    mutable std::mutex mutex_;
    bool flushOnBackground_ = true;
    bool showNetworkActivityIndicator_ = true;
    std::weak_ptr<AnalyticsClientDelegate> delegate_;
    std::deque<ValueDictionary> queue_;
    std::vector<ValueDictionary> sending_;
    bool flushing_ = false;
};

using AnalyticsClientPtr = std::shared_ptr<AnalyticsClient>;
