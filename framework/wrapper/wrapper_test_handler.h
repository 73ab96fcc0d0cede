// A scripted media handler for the wrapper's and the player's tests: registered as the default
// class, it opens file and http URLs, keeps what it is told and posts what the test asks for,
// through its owner as the framework's handler does.
#pragma once

#include <string>
#include <vector>

#include "framework/wrapper/vx_media_handler_base.h"
#include "framework/wrapper/vx_player_notifications.h"

namespace wrapper_test {

// The getters answer from the public fields, which a test sets beforehand. Transport and seek
// calls are logged in calls for it to check afterwards, while volume and mute changes show only in
// their fields.
class ScriptedHandler final : public VXMediaHandlerBase, public VXVideoAttributesProtocol {
public:
    static const VXMediaHandlerClass& handlerClass()
    {
        static const VXMediaHandlerClass handlerClass{
            "ScriptedHandler",
            [](const VXMetaURL& metaURL) {
                // A URL without a scheme is refused, since the optional is tested before it is
                // compared.
                const auto scheme = metaURL.scheme();
                return scheme && (*scheme == "file" || *scheme == "http");
            },
            [](std::weak_ptr<VXMediaHandlerOwner> owner) -> std::shared_ptr<VXMediaHandlerProtocol> {
                auto handler = std::make_shared<ScriptedHandler>(std::move(owner));
                // The list keeps weak pointers, so whoever asked for the handler alone decides how
                // long it lives.
                made().push_back(handler);
                return handler;
            },
            {},
        };
        return handlerClass;
    }
    static std::vector<std::weak_ptr<ScriptedHandler>>& made()
    {
        static std::vector<std::weak_ptr<ScriptedHandler>> handlers;
        return handlers;
    }
    // Null when none was made or when the newest is already gone, even if an older one still
    // lives.
    static std::shared_ptr<ScriptedHandler> last() { return made().empty() ? nullptr : made().back().lock(); }

    using VXMediaHandlerBase::VXMediaHandlerBase;

    const VXMediaHandlerClass* mediaHandlerClass() const override { return &handlerClass(); }
    bool canOpen(const VXMetaURL& metaURL) const override { return handlerClass().canOpen(metaURL); }
    std::shared_ptr<NSObject> openWith(const VXMetaURLPtr& metaURL, const std::shared_ptr<NSObject>&) override
    {
        // Compared before opened is overwritten. Opening the same URL twice gives opens == 2 and
        // two open notifications but one URL change.
        const bool changed = !opened || opened->absoluteString() != metaURL->absoluteString();
        opened = metaURL;
        ++opens;
        postNotificationName(VXPlayerMediaDidOpenNotification);
        if (changed)
            postNotificationName(VXPlayerURLDidChangeNotification);
        // Needs a handler owned by a shared_ptr, as the factory's make_shared provides.
        return shared_from_this();
    }
    std::shared_ptr<NSObject> reopen() override { return nullptr; }
    VXMetaURLPtr currentlyOpen() const override { return opened; }
    std::shared_ptr<NSObject> openSender() const override { return nullptr; }
    // Logged as "stop", so calls doesn't tell the two apart; opened keeps its URL.
    void stopOpening() override { stop(); }
    void play() override { calls.push_back("play"); }
    void pause() override { calls.push_back("pause"); }
    void stop() override { calls.push_back("stop"); }
    bool startSeeking() override
    {
        calls.push_back("startSeeking");
        return true;
    }
    void stopSeeking() override { calls.push_back("stopSeeking"); }
    bool setElapsedTime(double t) override
    {
        // std::to_string writes six decimals: 1.5 is logged as "setElapsedTime 1.500000", the text
        // a test has to compare with.
        calls.push_back("setElapsedTime " + std::to_string(t));
        elapsed = t;
        return true;
    }
    double elapsedTime() const override { return elapsed; }
    // Both ends are written even when seekable is false, so neither pointer may be null.
    bool canSeekFrom(double* from, double* to) const override
    {
        *from = seekFrom;
        *to = seekTo;
        return seekable;
    }
    double duration() const override { return length; }
    CGSize idealSize() const override { return size; }
    bool isVisualMedia() const override { return visual; }
    float volume() const override { return handlerVolume; }
    void setVolume(float v) override { handlerVolume = v; }
    bool isMuted() const override { return handlerMuted; }
    void mute(bool m) override { handlerMuted = m; }
    std::optional<std::string> errorString() const override { return error; }

    bool hasVideoAttribute(float*, int) const override { return false; }
    bool setVideoAttribute(float, int) override { return false; }
    std::optional<ValueArray> videoSettings() const override { return std::nullopt; }
    void setVideoSettings(const std::optional<ValueArray>&) override {}

    // The state and progress as the engine would report them.
    void report(int32_t state) { updatePlayState(state); }
    // Goes through the base class's own setter, as report does for the state, so a test drives the
    // inherited code and not a copy of it.
    void reportProgress(float progress) { setBufferProgress(progress); }

    VXMetaURLPtr opened;
    int opens = 0;
    std::vector<std::string> calls;
    double elapsed = 0;
    double seekFrom = 0;
    double seekTo = 0;
    bool seekable = false;
    double length = 0;
    CGSize size{0, 0};
    bool visual = false;
    float handlerVolume = 0;
    bool handlerMuted = false;
    std::optional<std::string> error;
};

// Registers the scripted class first for the life of the object.
class ScriptedHandlerScope {
public:
    // handlerClass() gives the same static object each time, so the destructor unregisters the
    // very address registered here.
    ScriptedHandlerScope() { VXMediaHandlerBase::registerMediaHandlerClass(&ScriptedHandler::handlerClass(), true); }
    ~ScriptedHandlerScope()
    {
        VXMediaHandlerBase::unregisterMediaHandlerClass(&ScriptedHandler::handlerClass());
        // Empties the list so that last() starts at null in the next scope; handlers still held
        // elsewhere are not destroyed by this.
        ScriptedHandler::made().clear();
    }
};

}  // namespace wrapper_test
