/*
 * Gives the app one object for each connection to a receiver, and an interface through which it
 * hears what becomes of that connection. The order of use is to create the session in a
 * shared_ptr, set the delegate, call startChromeSession() and wait for chromeSessionReady before
 * loading or controlling media. Results come back through the delegate, and for loads also through
 * a completion given with the call.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/ChromeCast/KZChromeDevice.h"
#include "app/ChromeCast/KZChromeError.h"
#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/services/cast_application_session.h"

class KZChromeSession;

// The methods have empty bodies, so a delegate overrides just the events it needs.
class KZChromeSessionDelegate {
public:
    virtual ~KZChromeSessionDelegate() = default;
    virtual void chromeSessionReady(const std::shared_ptr<KZChromeSession>&) {}
    virtual void chromeSessionDidFailToStartWithError(const std::shared_ptr<KZChromeSession>&, const KZChromeErrorPtr&) {}
    // The error is null when the session ended without one.
    virtual void chromeSessionDidEndWithError(const std::shared_ptr<KZChromeSession>&, const KZChromeErrorPtr&) {}
    virtual void chromeSessionContentLoadCancelled(const std::shared_ptr<KZChromeSession>&) {}
    // Told for loads that succeed and loads that fail; a cancelled load goes to
    // chromeSessionContentLoadCancelled instead.
    virtual void chromeContentLoadOnSession(const std::shared_ptr<KZChromeSession>&, bool /*success*/) {}
    virtual void chromeSessionStatusUpdated(const std::shared_ptr<KZChromeSession>&) {}
    virtual void chromeSessionCurrentTimeUpdated(const std::shared_ptr<KZChromeSession>&) {}
};

// One connection of the app to its receiver application on one receiver: starts the application chosen
// by "chromecastReceiver", attaches the media channel, loads media with the app's content description,
// sends the app's custom messages and forwards playback commands. Main thread only.
class KZChromeSession : public NSObject {
public:
    using LoadCompletion = std::function<void(bool success)>;
    using LoadToken = std::function<void()>;

    KZChromeSession(CastContextPtr context, KZChromeDevicePtr device);
    ~KZChromeSession() override;

    const KZChromeDevicePtr& device() const { return device_; }
    // Null until startChromeSession() has been called.
    const CastApplicationSessionPtr& session() const { return session_; }
    // Null until the receiver application has started, which is later than session().
    const CastMediaChannelPtr& messageStream() const { return messageStream_; }
    std::shared_ptr<KZChromeSessionDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<KZChromeSessionDelegate> delegate) { delegate_ = std::move(delegate); }

    void startChromeSession();
    void stopChromeSession() { stopChromeSessionAndKeepCasting(false); }
    void stopChromeSessionAndKeepCasting(bool keepCasting);

    // The completion runs at most once, after the delegate has been told, and not at all if the
    // load is cancelled or removed. The token is null when no load could be sent.
    LoadToken loadURL(const std::string& url, const std::string& title, const std::string& imageURL,
                      const Value& contentInfo, LoadCompletion completion);
    // Accepts the null token of a load that was not sent. Removing the completion does not cancel
    // the load itself, so the delegate still hears the result.
    static void removeLoadCompletionBlock(const LoadToken& token) {
        if (token) token();
    }
    std::size_t pendingLoadCompletions() const { return loadCompletionBlocks_.size(); }

    void playFrom(double position);
    // Starts over from the beginning; resume() is the call that goes on from a pause.
    void play() { playFrom(0.0); }
    void resume();
    bool stop();
    void setVolume(double volume);
    void setMuted(bool muted);
    void _updateStats();
    void publishCapabilities();
    void disconnectIntent();

    std::string contentID() const;
    Value contentInfo() const;
    std::string contentItemId() const;
    std::string contentSourceDeviceId() const;
    std::string contentSourceDeviceType() const;
    CGSize contentVideoSize() const;
    int playerState() const;
    double streamPosition() const;
    double streamDuration() const;
    std::string mediaTitle() const;
    std::string mediaImageURL() const;
    double volume() const;
    bool muted() const;

    // The receiver application identifier of a "chromecastReceiver" value (1-4), from the info
    // dictionary's "chromecastReceiverApplicationIDs"; empty for other values.
    static std::string receiverApplicationID(unsigned setting);

private:
    class Callbacks;
    friend class Callbacks;
    void applicationStarted();
    void commandCompleted(const CastMediaCommandPtr& command);
    void commandCancelled(const CastMediaCommandPtr& command);
    // Works only while a shared_ptr owns the session, so neither the constructor nor the
    // destructor may use it.
    std::shared_ptr<KZChromeSession> self() { return std::static_pointer_cast<KZChromeSession>(shared_from_this()); }

    KZChromeDevicePtr device_;
    CastContextPtr context_;
    CastApplicationSessionPtr session_;
    CastMediaChannelPtr messageStream_;
    std::shared_ptr<Callbacks> callbacks_;
    // Keyed by the load command's sequence number.
    std::map<std::uint64_t, LoadCompletion> loadCompletionBlocks_;
    // A strong reference: a delegate that in turn holds this session keeps both alive until
    // setDelegate() is given null.
    std::shared_ptr<KZChromeSessionDelegate> delegate_;
};

using KZChromeSessionPtr = std::shared_ptr<KZChromeSession>;
