/*
 * Sets the contract between the media-API clients, the status pollers and the pollers' delegate.
 * Operations that need an answer take a completion and return nothing, while URLs, the device and
 * the stamps are returned directly. A poller gets its answers either through the client's poll
 * request or from the client's long-poll URL, and passes them to the delegate's callbacks. The two
 * interfaces hold no state of their own.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Device/KZHubContentResult.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// Declarations are enough here, since the signatures use these types only inside shared_ptr.
class KZDevice;
class KZMediaItem;
class KZMediaEntity;

// An HTTP answer as the media-API client hands it on: the status, the headers and the body.
struct KZMediaAPIResponse {
    // 0 is no HTTP status; KZMediaAPITimedPoller likewise uses 0 when there is no response at all.
    int statusCode = 0;
    // Header spelling can vary, so KZMediaAPITimedPoller searches these names without regard to
    // case.
    ValueDictionary headers;
    // RequestCompletion also passes a body as its own argument, and that argument is the one
    // KZMediaAPITimedPoller parses.
    NSData body;
};

// What a media-API client offers the devices: the cloud's and the hubs' clients and the storage drive's
// client implement it. Completions run on the queue each operation names.
class KZMediaAPIProtocol {
public:
    using RequestCompletion = std::function<void(const NSURL& request, const std::optional<KZMediaAPIResponse>& response,
                                                 const NSErrorPtr& error, const NSData& body)>;
    using PingCompletion = std::function<void(bool success, const NSErrorPtr& error)>;
    using UsersCompletion = std::function<void(const Value& result, const NSErrorPtr& error)>;
    using ContentCompletion = std::function<void(const std::shared_ptr<KZHubContentResult>& result, const NSErrorPtr& error)>;
    using PlaybackCompletion = std::function<void(const ValueDictionary& properties, bool transcoded, int deliveryType,
                                                  int maxBitrate, std::int64_t videoOrientation, int streamState,
                                                  const NSErrorPtr& error)>;
    using DownloadCompletion =
        std::function<void(const std::shared_ptr<KZResolvedDownloadURLInfo>& info, const NSErrorPtr& error)>;
    using ErrorCompletion = std::function<void(const NSErrorPtr& error)>;
    using SuccessCompletion = std::function<void(bool success, const NSErrorPtr& error)>;

    virtual ~KZMediaAPIProtocol() = default;

    // KZMediaAPITimedLongPoller appends "?since=" to this text, so the URL must not bring a query
    // of its own.
    virtual NSURL longPollURL() const = 0;
    // The interval is in seconds, and 0 is passed for the first poll. The time-out comes from the
    // delegate's pollTimeoutInterval, or is 0 without a delegate.
    virtual void pollMediaInfoStatusAfterInterval(int interval, double timeout, RequestCompletion completion) = 0;
    // The completion comes before the time-out here, the reverse of the poll request above.
    virtual void executeAuthorizedServicePing(PingCompletion completion, double timeout) = 0;
    virtual void pingUsers(UsersCompletion completion) = 0;
    virtual void retrieveHubContent(ContentCompletion completion, bool onlyModifiedContent, std::int64_t itemStartIndex,
                                    std::int64_t itemCount) = 0;
    // The completion takes a bool and several integers in a row, which convert into one another
    // silently: values passed in the wrong order still compile.
    virtual void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                    const std::optional<std::string>& overrideAssetID,
                                    const std::optional<std::string>& overrideAccessToken, const NSObjectPtr& chromeCastDevice,
                                    PlaybackCompletion completion) = 0;
    virtual void resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, const std::optional<std::string>& overrideAssetID,
                                    const std::optional<std::string>& overrideAccessToken, unsigned destinationDeviceType,
                                    DownloadCompletion completion) = 0;
    virtual void stopSession(const std::string& sessionID, ErrorCompletion completion) = 0;
    virtual void putResumeOffset(const std::shared_ptr<KZMediaItem>& item, SuccessCompletion completion) = 0;
    virtual void deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorCompletion completion) = 0;
    virtual void renameEntity(const std::shared_ptr<KZMediaEntity>& entity, const std::string& title,
                              ErrorCompletion completion) = 0;
    virtual NSURL resolveUploadURL() const = 0;
    // The long poller uses this device for the headers of its requests and, when it is a
    // KZHubDevice, sets its date from the answers.
    virtual std::shared_ptr<KZDevice> device() const = 0;
    // A Value and not a plain number, because there may be no stamp yet; the long poller sends
    // "since" only when it has a number.
    virtual Value contentModDateOnLastRetrieval() const = 0;
    virtual Value timestampJustAcquiredByPollToBeUsedForContentRefresh() const = 0;
    virtual void setTimestampJustAcquiredByPollToBeUsedForContentRefresh(const Value& timestamp) = 0;
};

// Declared here and not included, because the poller's header includes this one; the callbacks
// need only a reference.
class KZMediaAPIPoller;

// The delegate of a status poller.
class KZMediaAPIPollerDelegate {
public:
    virtual ~KZMediaAPIPollerDelegate() = default;
    // Seconds; the poll request's time-out.
    virtual double pollTimeoutInterval() const = 0;
    // The callbacks have empty defaults, so a delegate must implement only pollTimeoutInterval.
    // Both pollers make this call before they set up a request.
    virtual void mediaAPIPollerWillPollMediaInfoStatus(KZMediaAPIPoller&) {}
    // A status answer (HTTP 200 with a JSON body) with "mod_date" and the answer's "Date".
    virtual void mediaAPIPollerStatusRetrievalSuccessWithDictionary(KZMediaAPIPoller&, const Value&) {}
    // The timed poller calls this straight from the client's completion and not through the main
    // queue, so an implementation must not assume the queue that successes arrive on.
    virtual void mediaAPIPollerStatusRetrievalFailureWithError(KZMediaAPIPoller&, const NSErrorPtr&) {}
};
