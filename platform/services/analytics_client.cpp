/*
 * Keeps analytics events in memory, posts them in batches on a private dispatch queue and saves
 * unsent ones to a property list between runs. An event enters queue_ through track, moves to
 * sending_ while its batch is on the wire, and is then dropped on success or put back at the front
 * on failure. One mutex guards both lists and the flags, and it is released during the HTTP
 * request so that tracking goes on meanwhile. The archive is read once on construction and written
 * when the app goes to the background or terminates.
 */
#include "platform/services/analytics_client.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>

#include "platform/foundation/json.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/property_list.h"
#include "platform/network/digest.h"
#include "platform/services/http_post.h"
#include "platform/services/service_settings.h"
#include "platform/uikit/ui_application.h"

namespace {

// The most events one request carries: 120 queued events leave as 50, 50 and 20.
constexpr std::size_t kBatchSize = 50;
constexpr long kAnalyticsSendTimeoutSecs = 30;

}  // namespace

// One send: whether it still runs, for the block that waits for it on the caller's run loop.
struct AnalyticsClient::SendState {
    std::mutex mutex;
    std::condition_variable ended;
    // True from the start, so a waiter that gets in before the send has begun still waits.
    bool running = true;

    void finish() {
        std::lock_guard lock(mutex);
        running = false;
        ended.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate is checked first, so a send that already finished does not block. The wait
        // is capped at 30 * 2 = 60 seconds for the whole send, not for each batch; after that
        // isFlushing() may still be true.
        ended.wait_for(lock, std::chrono::seconds(kAnalyticsSendTimeoutSecs * 2), [this] { return !running; });
    }
};

AnalyticsClient::AnalyticsClient(std::string token, double flushInterval)
    : token_(std::move(token)),
      flushInterval_(flushInterval),
      sendQueue_(DispatchQueue::create("analytics.client.send")) {
    // Needs no lock, as no other thread can know the object yet.
    unarchive();
    auto& center = NSNotificationCenter::defaultCenter();
    for (const char* name : {UIApplicationDidEnterBackgroundNotification, UIApplicationWillTerminateNotification}) {
        // The block holds a plain this pointer, so the observer must be removed before the object
        // is gone; the destructor does that.
        center.addObserver(this, name, Value(), [this](const NSNotification&) { archive(); });
    }
}

AnalyticsClient::~AnalyticsClient() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

double AnalyticsClient::flushInterval() const {
    return flushInterval_;
}

bool AnalyticsClient::flushOnBackground() const {
    std::lock_guard lock(mutex_);
    return flushOnBackground_;
}

void AnalyticsClient::setFlushOnBackground(bool flush) {
    std::lock_guard lock(mutex_);
    flushOnBackground_ = flush;
}

bool AnalyticsClient::showNetworkActivityIndicator() const {
    std::lock_guard lock(mutex_);
    return showNetworkActivityIndicator_;
}

void AnalyticsClient::setShowNetworkActivityIndicator(bool show) {
    std::lock_guard lock(mutex_);
    showNetworkActivityIndicator_ = show;
}

std::shared_ptr<AnalyticsClientDelegate> AnalyticsClient::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void AnalyticsClient::setDelegate(std::weak_ptr<AnalyticsClientDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void AnalyticsClient::track(const std::string& event, const ValueDictionary& properties) {
    // The delegate runs with mutex_ held, and that mutex is not recursive: a delegate must work on
    // the queue it is given and not call back into methods that lock, such as queuedEventCount.
    std::lock_guard lock(mutex_);
    if (auto delegate = delegate_.lock()) delegate->analyticsWillCacheEvent(*this, queue_);
    queue_.push_back({{"event", Value(event)}, {"properties", Value(properties)}});
}

std::size_t AnalyticsClient::queuedEventCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + sending_.size();
}

std::vector<ValueDictionary> AnalyticsClient::queuedEvents() const {
    std::lock_guard lock(mutex_);
    // Events being sent are older than those still queued, so they come first.
    std::vector<ValueDictionary> events = sending_;
    events.insert(events.end(), queue_.begin(), queue_.end());
    return events;
}

void AnalyticsClient::flush() {
    std::shared_ptr<SendState> state;
    {
        std::lock_guard lock(mutex_);
        // Tested and set under one lock, so two threads calling at once cannot both start a send.
        if (flushing_ || queue_.empty()) return;
        std::string endpoint = serviceSetting(AnalyticsClientEndpointKey);
        if (endpoint.empty()) return;
        flushing_ = true;
        state = std::make_shared<SendState>();
        // The block owns the client until the send ends. This requires the client to be held by a
        // shared_ptr.
        auto self = std::static_pointer_cast<AnalyticsClient>(shared_from_this());
        sendQueue_->async([self, endpoint, state] { self->sendBatches(endpoint, state); });
    }
    // Added after the lock is released. The block keeps only the state alive, and the send does
    // not depend on it ever running.
    NSRunLoop::currentRunLoop().performBlock([state] { state->wait(); });
}

bool AnalyticsClient::isFlushing() const {
    std::lock_guard lock(mutex_);
    return flushing_;
}

void AnalyticsClient::sendBatches(const std::string& endpoint, std::shared_ptr<SendState> state) {
    for (;;) {
        ValueArray events;
        {
            std::lock_guard lock(mutex_);
            // sending_ is empty at the top of each pass, so a batch is filled from zero. Events
            // tracked during an earlier request are picked up too.
            while (!queue_.empty() && sending_.size() < kBatchSize) {
                sending_.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            if (sending_.empty()) break;
            // Copied rather than moved, because sending_ must still hold the events if the request
            // fails.
            for (const auto& event : sending_) events.push_back(Value(event));
        }
        ValueDictionary batch{{"token", Value(token_)}, {"events", Value(std::move(events))}};
        HTTPPostResponse response = HTTPPost(endpoint, {{"Content-Type", "application/json"}},
                                             NSJSONSerialization::stringWithJSONObject(Value(batch)), kAnalyticsSendTimeoutSecs);
        std::lock_guard lock(mutex_);
        if (!response.succeeded()) {
            // Back to the front, ahead of events tracked meanwhile, so the order is kept. The
            // break also releases this lock before the block below takes it again.
            queue_.insert(queue_.begin(), sending_.begin(), sending_.end());
            sending_.clear();
            break;
        }
        sending_.clear();
    }
    {
        std::lock_guard lock(mutex_);
        // Cleared before finish() wakes the waiter, so a run loop that continues sees isFlushing()
        // as false.
        flushing_ = false;
    }
    state->finish();
}

std::string AnalyticsClient::archivePathForToken(const std::string& token) {
    // The file is named by the token's digest, so any characters in a token give a valid file
    // name.
    NSData digest = md5Digest(token.data(), token.size());
    return NSStringByAppendingPathComponent(NSHomeDirectory(), "Library/Application Support/Analytics/" +
                                                                   hexString(digest) + ".plist");
}

void AnalyticsClient::archive() {
    ValueArray archived;
    {
        std::lock_guard lock(mutex_);
        std::vector<ValueDictionary> events = sending_;
        events.insert(events.end(), queue_.begin(), queue_.end());
        // The delegate trims a copy; the live queue stays as it was.
        if (auto delegate = delegate_.lock()) delegate->analyticsWillArchiveEvents(*this, events);
        for (auto& event : events) archived.push_back(Value(std::move(event)));
    }
    const std::string path = archivePathForToken(token_);
    auto& files = NSFileManager::defaultManager();
    if (archived.empty()) {
        // Without this an older archive would remain and be loaded by the next client.
        files.removeItemAtPath(path);
        return;
    }
    files.createDirectoryAtPath(std::filesystem::path(path).parent_path().string(), true);
    writePropertyListFile(Value(std::move(archived)), path, NSPropertyListSerialization::Format::Binary);
}

void AnalyticsClient::unarchive() {
    const std::string path = archivePathForToken(token_);
    Value archived = readPropertyListFile(path);
    // Removed whether or not it could be read, so the same events are not loaded twice.
    NSFileManager::defaultManager().removeItemAtPath(path);
    if (!archived.isArray()) return;
    for (const Value& event : *archived.asArray()) {
        // Entries without a string name and a dictionary of properties are skipped one by one; the
        // rest are kept.
        if (event["event"].isString() && event["properties"].isDictionary()) queue_.push_back(*event.asDictionary());
    }
}
