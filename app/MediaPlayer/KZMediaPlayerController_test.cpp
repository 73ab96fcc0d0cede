/*
 * Drives the controller through recording engines and compares, call by call, what reached them
 * with an expected log. The fixture puts its own makers into the engine slots, so setting an asset
 * of a chosen pipeline makes the controller build a recording engine, and every engine writes into
 * one shared log that proves order across engines. Queries are checked against the answers an
 * engine was given, posts against a notification recorder, and the keep-awake request against the
 * application's idle timer. Makers, idle timer and volume are process-wide state, so makers have
 * to be in place before an asset is set and put back afterwards.
 */
#include "app/MediaPlayer/KZMediaPlayerController.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>

#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "platform/uikit/ui_application.h"

namespace {

using Log = std::vector<std::string>;

// Uses default stream formatting, which drops trailing zeros, so the expected logs can say "12.5"
// and "3"; std::to_string would give "12.500000" and "3.000000".
std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// An asset whose content access names the pipeline the test gives.
class ControllerPipelineAsset : public KZAsset {
public:
    // With hasContentAccess false the asset names a pipeline but yields no content access, which
    // lets a test offer pipeline 1 and still expect the unknown-content error.
    ControllerPipelineAsset(const std::string& url, KZPlaybackPipeline pipeline, bool hasContentAccess = true)
        : KZAsset(NSURL::URLWithString(url), std::nullopt, std::nullopt),
          pipeline_(pipeline),
          hasContentAccess_(hasContentAccess) {}
    // Builds a new access object on each call. shared_from_this() in a const method gives a
    // pointer to const, hence the const cast before the downcast. The asset must already be owned
    // by a shared_ptr, or shared_from_this() throws, so tests create it with make_shared.
    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override {
        if (!hasContentAccess_) return nullptr;
        auto self = std::static_pointer_cast<KZAsset>(std::const_pointer_cast<NSObject>(shared_from_this()));
        return KZAssetContentAccess::assetContentAccessWithAsset(self, pipeline_, nullptr);
    }

private:
    KZPlaybackPipeline pipeline_;
    bool hasContentAccess_;
};

// The pipeline number goes into the file name, so pipeline 4 gives clip4.mp4. Two calls with the
// same pipeline give distinct objects with equal URLs, and comparing asset pointers therefore
// tells them apart.
KZAssetPtr assetOfPipeline(KZPlaybackPipeline pipeline) {
    return std::make_shared<ControllerPipelineAsset>("file:///media/clip" + std::to_string(pipeline) + ".mp4", pipeline);
}

// What a stand-in engine answers to the controller's queries.
struct Answers {
    // Most defaults differ from what the controller answers without an engine (false, 0, empty),
    // so a query that fails to reach the engine shows up as a mismatch.
    bool preparedToPlay = true;
    KZMediaLoadState loadState = KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK;
    KZMediaPlaybackState playbackState = KZMediaPlaybackStatePaused;
    // Also read back through the seekable ranges: the recording engine does not override those, so
    // the base class supplies them and the test expects one range of 42 seconds.
    double duration = 42.0;
    double bufferedDuration = 21.0;
    double currentPlaybackTime = 7.5;
    CGSize naturalSize{640, 360};
    KZMediaTypes mediaTypes = KZMediaTypeVideo | KZMediaTypeAudio;
    KZMediaSourceType mediaSourceType = KZMediaSourceTypeStreaming;
    bool airPlayVideoActive = true;
    bool canSeek = true;
    bool canPlayAfterScrubbing = true;
    // False means that retiring the engine includes a stop; tests of detaching set it to true
    // before the engine is made.
    bool canDetach = false;
    bool canGenerateThumbnails = true;
    bool canHideUI = false;
    std::vector<std::string> qualities{"low", "high"};
    // Each Answers object creates its own view, while a copy shares the pointer, so the view test
    // compares identity and not merely type.
    UIViewPtr view = std::make_shared<UIView>();
};

// An engine that writes every call it gets into a shared log, as "<name>.<call>", and answers what
// the test sets.
class StandInEngine : public KZMediaPlayer {
public:
    // Logs nothing itself. The maker writes the "make" entry after construction, once the engine
    // has its name and answers.
    StandInEngine(const KZMediaPlayerControllerPtr& controller, std::string name, std::shared_ptr<Log> log)
        : KZMediaPlayer(controller), name_(std::move(name)), log_(std::move(log)) {}

    const std::string& name() const { return name_; }
    Answers answers;
    // Whether the device was kept awake when the engine was last called.
    bool keptAwakeAtLastCall = false;

    // Records the call without running the base class's dispose, so a retired engine that a test
    // still holds keeps its link to the controller and can post through it.
    void dispose() override { note("dispose"); }
    // The entry is composed before the access is moved away, since the pointer is empty
    // afterwards. The base class has to receive the access too: the controller's asset and active
    // pipeline are answered from it, and no getter here replaces the base's.
    void setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> access) override {
        note("setAssetContentAccess(" + (access ? std::to_string(access->playbackPipeline()) : "none") + ")");
        KZMediaPlayer::setAssetContentAccess(std::move(access));
    }
    void prepareToPlay() override { note("prepareToPlay"); }
    void play() override { note("play"); }
    void pause() override { note("pause"); }
    void stop() override { note("stop"); }
    void beginSeekingForward() override { note("beginSeekingForward"); }
    void beginSeekingBackward() override { note("beginSeekingBackward"); }
    void endSeeking() override { note("endSeeking"); }
    // Keeps the value as well as logging it, because the controller answers its own
    // initialPlaybackTime() from the active engine.
    void setInitialPlaybackTime(double time) override {
        note("setInitialPlaybackTime(" + number(time) + ")");
        initialPlaybackTime_ = time;
    }
    double initialPlaybackTime() const override { return initialPlaybackTime_; }
    void setCurrentPlaybackTime(double time) override { note("setCurrentPlaybackTime(" + number(time) + ")"); }
    // Log only. volume() is left to the base class, so a volume set through here is not what a
    // later query returns.
    void setVolume(float volume) override { note("setVolume(" + number(volume) + ")"); }
    // The base class runs as well, so its volume reporting follows the same on and off sequence
    // that the log shows.
    void notifyVolumeChanges(bool notify) override {
        note(std::string("notifyVolumeChanges(") + (notify ? "YES" : "NO") + ")");
        KZMediaPlayer::notifyVolumeChanges(notify);
    }
    void setCurrentPlaybackQuality(const std::string& quality) override {
        note("setCurrentPlaybackQuality(" + quality + ")");
    }
    // Log only, which is enough because the controller answers scalingMode() and allowsAirPlay()
    // from its own fields and does not ask the engine.
    void setScalingMode(KZMediaScalingMode mode) override { note("setScalingMode(" + std::to_string(mode) + ")"); }
    void setAllowsAirPlay(bool allows) override {
        note(std::string("setAllowsAirPlay(") + (allows ? "YES" : "NO") + ")");
    }
    // The handler is dropped without being called; the tests check just that the time and option
    // arrive, for example "requestThumbnail(3.5,1)".
    void requestThumbnailImageWithSize(const CGSize&, double time, int option,
                                       KZMediaPlayerThumbnailHandler) override {
        note("requestThumbnail(" + number(time) + "," + std::to_string(option) + ")");
    }
    void cancelAllThumbnailImageRequests() override { note("cancelAllThumbnailImageRequests"); }

    bool isPreparedToPlay() const override { return answers.preparedToPlay; }
    KZMediaLoadState loadState() const override { return answers.loadState; }
    KZMediaPlaybackState playbackState() const override { return answers.playbackState; }
    double duration() const override { return answers.duration; }
    double bufferedDuration() const override { return answers.bufferedDuration; }
    double currentPlaybackTime() const override { return answers.currentPlaybackTime; }
    std::vector<std::string> availablePlaybackQualities() const override { return answers.qualities; }
    // The last entry of the list counts as current, "high" by default. The list must not be empty,
    // since back() on an empty vector is undefined.
    std::string currentPlaybackQuality() const override { return answers.qualities.back(); }
    CGSize naturalSize() const override { return answers.naturalSize; }
    KZMediaTypes mediaTypes() const override { return answers.mediaTypes; }
    KZMediaSourceType mediaSourceType() const override { return answers.mediaSourceType; }
    bool isAirPlayVideoActive() const override { return answers.airPlayVideoActive; }
    UIViewPtr view() const override { return answers.view; }
    bool canSeek() const override { return answers.canSeek; }
    bool canPlayAfterScrubbing() const override { return answers.canPlayAfterScrubbing; }
    bool canDetach() const override { return answers.canDetach; }
    bool canGenerateThumbnails() const override { return answers.canGenerateThumbnails; }
    bool canHideUI() const override { return answers.canHideUI; }

private:
    // Samples the idle timer while the call is running. That is what lets a test prove the
    // controller changed the keep-awake request before it forwarded the operation, not after.
    void note(const std::string& call) {
        keptAwakeAtLastCall = UIApplication::sharedApplication()->idleTimerDisabled();
        log_->push_back(name_ + "." + call);
    }

    std::string name_;
    std::shared_ptr<Log> log_;
    // Starts at a value that the controller's default of 0.0 cannot match, so a missing hand-over
    // would be visible in the controller's answer.
    double initialPlaybackTime_ = -1.0;
};

// The order matters to the fixture: the saved makers are stored in this order and put back by the
// same index.
constexpr KZMediaPlayerEngineSlot allSlots[] = {KZMediaPlayerEngineSlot::AVPlayer, KZMediaPlayerEngineSlot::Vortane,
                                                KZMediaPlayerEngineSlot::FFmpeg, KZMediaPlayerEngineSlot::Web,
                                                KZMediaPlayerEngineSlot::ChromeCast};

// Short names keep the expected logs readable. The switch has no default, so a compiler can warn
// about a slot added later; the "?" is reached by a value outside the listed slots.
std::string slotName(KZMediaPlayerEngineSlot slot) {
    switch (slot) {
        case KZMediaPlayerEngineSlot::AVPlayer: return "AV";
        case KZMediaPlayerEngineSlot::Vortane: return "Vortane";
        case KZMediaPlayerEngineSlot::FFmpeg: return "FFmpeg";
        case KZMediaPlayerEngineSlot::Web: return "Web";
        case KZMediaPlayerEngineSlot::ChromeCast: return "Cast";
    }
    return "?";
}

// The names the recorders listen to. The volume notifications are not among them, so a test that
// expects no posts says nothing about volume reports.
const std::vector<std::string> controllerNotifications = {
    KZMediaPlayerPrepareToPlayProgressNotification, KZMediaPlayerLoadStateDidChangeNotification,
    KZMediaPlayerPlaybackStateDidChangeNotification, KZMediaPlayerPlaybackDidFinishNotification,
    KZMediaSourceTypeAvailableNotification,         KZMediaMediaTypesAvailableNotification,
    KZMediaDurationAvailableNotification,           KZMediaNaturalMovieSizeAvailableNotification,
    KZMediaPlayerCurrentPlaybackTimeDidChangeNotification};

// Every slot makes stand-in engines named "<slot><n>" (n counts the engines made) while the fixture
// lives; the controller is made after the makers are in place.
class MediaPlayerControllerTest : public testing::Test {
protected:
    // The idle timer belongs to the shared application object, so it is cleared first; otherwise a
    // test that ended while playing would decide the starting state of the next one.
    void SetUp() override {
        UIApplication::sharedApplication()->setIdleTimerDisabled(false);
        for (auto slot : allSlots)
            saved_.push_back(KZRegisterMediaPlayerEngine(slot, [this, slot](const KZMediaPlayerControllerPtr& owner) {
                // The number is taken before the engine joins the list and counts across all
                // slots: an AVPlayer engine made first is "AV1", an FFmpeg engine made next is
                // "FFmpeg2".
                auto engine = std::make_shared<StandInEngine>(owner, slotName(slot) + std::to_string(made.size() + 1), log);
                // Applied before the engine is returned, so the controller sees these answers from
                // its first query. They stay in force for later engines until a test resets them.
                if (nextAnswers) engine->answers = *nextAnswers;
                // Held weakly so that the fixture does not prolong an engine's life; tests can
                // then prove that the controller released it by checking that this pointer
                // expired.
                made.push_back(engine);
                log->push_back("make " + engine->name());
                return engine;
            }));
        controller = KZMediaPlayerController::init();
    }
    void TearDown() override {
        // The controller goes first because destroying it still calls its engine. The makers are
        // put back next: they capture the fixture's address and must not stay registered once it
        // is gone.
        controller.reset();
        for (std::size_t i = 0; i < saved_.size(); ++i) KZRegisterMediaPlayerEngine(allSlots[i], saved_[i]);
    }

    // The n-th engine made (from 1), while it lives.
    std::shared_ptr<StandInEngine> engine(std::size_t n) const { return made.at(n - 1).lock(); }
    bool keptAwake() const { return UIApplication::sharedApplication()->idleTimerDisabled(); }
    // For assets that must be accepted. A failed ASSERT leaves this helper but not the calling
    // test, so callers that depend on an engine having been made check for it themselves.
    void setAsset(const KZAssetPtr& asset) {
        NSErrorPtr error;
        ASSERT_TRUE(controller->setAsset(asset, &error));
        ASSERT_EQ(error, nullptr);
    }

    // Shared with the engines, which each hold a reference, so an engine that outlives a reset of
    // the controller can still write to it.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::vector<std::weak_ptr<StandInEngine>> made;
    std::optional<Answers> nextAnswers;
    KZMediaPlayerControllerPtr controller;

private:
    std::vector<KZMediaPlayerEngineMaker> saved_;
};

// Covers pipelines 1 to 7. Numbers 1 to 3 lead to the same slot, the other four to one slot each.
TEST_F(MediaPlayerControllerTest, EachPipelineActivatesTheEngineOfItsSlot) {
    const struct {
        KZPlaybackPipeline pipeline;
        std::string engine;
    } cases[] = {{1, "AV"}, {2, "AV"}, {3, "AV"}, {4, "FFmpeg"}, {5, "Vortane"}, {6, "Web"}, {7, "Cast"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pipeline);
        auto asset = assetOfPipeline(c.pipeline);
        setAsset(asset);
        // Guards the back() below, which is undefined on an empty list, in case the helper above
        // gave up early.
        ASSERT_FALSE(made.empty());
        // Since each round makes one new engine, the suffix equals the number made so far:
        // pipeline 3 gives "AV3" and pipeline 4 gives "FFmpeg4".
        EXPECT_EQ(made.back().lock()->name(), c.engine + std::to_string(made.size()));
        EXPECT_EQ(controller->asset(), asset);
        EXPECT_EQ(controller->activePlaybackPipeline(), c.pipeline);
        // Tears the engine down so the next round starts without one. Otherwise pipelines 2 and 3
        // would reuse the engine made for pipeline 1.
        controller->setAsset(nullptr);
    }
}

TEST_F(MediaPlayerControllerTest, PlatformPipelinesShareOneEngineThatTellsThemApartByContentAccess) {
    for (KZPlaybackPipeline pipeline : {1, 2, 3}) {
        setAsset(assetOfPipeline(pipeline));
        EXPECT_EQ(controller->activePlaybackPipeline(), pipeline);
    }
    EXPECT_EQ(made.size(), 1u);
    // A further asset for the same engine causes no stop, clearing or dispose. Volume reporting
    // goes off, the settings are handed over again, reporting comes back on, and the new content
    // access arrives last, when the engine is fully configured.
    EXPECT_EQ(*log, (Log{"make AV1",
                         "AV1.setInitialPlaybackTime(0)", "AV1.setScalingMode(3)", "AV1.setAllowsAirPlay(NO)",
                         "AV1.notifyVolumeChanges(YES)", "AV1.setAssetContentAccess(1)",
                         "AV1.notifyVolumeChanges(NO)",
                         "AV1.setInitialPlaybackTime(0)", "AV1.setScalingMode(3)", "AV1.setAllowsAirPlay(NO)",
                         "AV1.notifyVolumeChanges(YES)", "AV1.setAssetContentAccess(2)",
                         "AV1.notifyVolumeChanges(NO)",
                         "AV1.setInitialPlaybackTime(0)", "AV1.setScalingMode(3)", "AV1.setAllowsAirPlay(NO)",
                         "AV1.notifyVolumeChanges(YES)", "AV1.setAssetContentAccess(3)"}));
}

TEST_F(MediaPlayerControllerTest, SettingsMadeBeforeTheAssetAreHandedInOrder) {
    EXPECT_EQ(controller->scalingMode(), KZMediaScalingModeFill);
    EXPECT_FALSE(controller->allowsAirPlay());
    controller->setInitialPlaybackTime(12.5);
    controller->setScalingMode(KZMediaScalingModeAspectFill);
    controller->setAllowsAirPlay(true);
    // The stored 12.5 is not visible yet because the getter asks the active engine, unlike
    // scalingMode() and allowsAirPlay(), which answer from the controller at once.
    EXPECT_DOUBLE_EQ(controller->initialPlaybackTime(), 0.0);  // no engine to answer yet

    setAsset(assetOfPipeline(KZPlaybackPipelineFFmpeg));
    // All three settings reach the engine before its content access does, so it can take them into
    // account when it gets the content.
    EXPECT_EQ(*log, (Log{"make FFmpeg1", "FFmpeg1.setInitialPlaybackTime(12.5)", "FFmpeg1.setScalingMode(2)",
                         "FFmpeg1.setAllowsAirPlay(YES)", "FFmpeg1.notifyVolumeChanges(YES)",
                         "FFmpeg1.setAssetContentAccess(4)"}));
    EXPECT_DOUBLE_EQ(controller->initialPlaybackTime(), 12.5);
    EXPECT_EQ(controller->scalingMode(), KZMediaScalingModeAspectFill);
    EXPECT_TRUE(controller->allowsAirPlay());

    // With an engine active, each setter passes its value on immediately and causes exactly one
    // call, with no repeat of the other settings.
    log->clear();
    controller->setInitialPlaybackTime(3.0);
    controller->setScalingMode(KZMediaScalingModeAspectFit);
    controller->setAllowsAirPlay(false);
    EXPECT_EQ(*log, (Log{"FFmpeg1.setInitialPlaybackTime(3)", "FFmpeg1.setScalingMode(1)",
                         "FFmpeg1.setAllowsAirPlay(NO)"}));
}

// A rejected asset must leave the user with what was playing: same engine, same asset, no stop.
// Five ways of being rejected are tried in a row against one active Web engine.
TEST_F(MediaPlayerControllerTest, UnknownPipelinesFailWithTheAssetsURLAndKeepTheActiveEngine) {
    setAsset(assetOfPipeline(KZPlaybackPipelineWeb));
    auto active = controller->asset();
    log->clear();

    // Pipelines 0, 8 and -1 lie outside the known range of 1 to 7. The fourth asset names a known
    // pipeline but has no content access, and the fifth belongs to a slot whose maker is taken
    // away below.
    const struct {
        std::string url;
        KZPlaybackPipeline pipeline;
        bool hasContentAccess;
    } cases[] = {{"file:///media/a.xyz", 0, true}, {"http://127.0.0.1/b.abc", 8, true},
                 {"file:///media/c.xyz", -1, true}, {"file:///media/d.xyz", 1, false},
                 {"file:///media/e.wmv", KZPlaybackPipelineVortane, true}};
    // The framework pipeline's engine is not registered: its assets are unknown content.
    KZMediaPlayerEngineMaker framework = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Vortane, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        NSErrorPtr error;
        EXPECT_FALSE(controller->setAsset(std::make_shared<ControllerPipelineAsset>(c.url, c.pipeline, c.hasContentAccess), &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), KZMediaPlayerControllerErrorDomain);
        EXPECT_EQ(error->code(), -10000);
        // The error carries the rejected asset's URL, not that of the asset still active, so a
        // caller can report which one failed.
        EXPECT_EQ(error->userInfo().at(NSURLErrorKey), Value(NSURL::URLWithString(c.url)));
    }
    // Put back for the rest of the test; if an ASSERT above ends the test early, the fixture's
    // teardown restores the slot instead.
    KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Vortane, framework);
    // The active engine keeps its asset; only its volume reporting was switched off, once per attempt.
    EXPECT_EQ(*log, Log(std::size(cases), "Web1.notifyVolumeChanges(NO)"));
    EXPECT_EQ(controller->asset(), active);
    // Still one engine, so no attempt got as far as making a second one.
    EXPECT_EQ(made.size(), 1u);
}

// Callers may reuse an error variable. Both ways to succeed, a playable asset and no asset at all,
// must overwrite a stale error with null.
TEST_F(MediaPlayerControllerTest, AnErrorOutParameterIsClearedOnSuccess) {
    NSErrorPtr error = NSError::errorWithDomain("left over", 1);
    EXPECT_TRUE(controller->setAsset(assetOfPipeline(KZPlaybackPipelineAVPlayer), &error));
    EXPECT_EQ(error, nullptr);
    error = NSError::errorWithDomain("left over", 1);
    EXPECT_TRUE(controller->setAsset(nullptr, &error));
    EXPECT_EQ(error, nullptr);
}

TEST_F(MediaPlayerControllerTest, OperationsAreForwardedAfterTheKeepAwakeCall) {
    setAsset(assetOfPipeline(KZPlaybackPipelineAVPlayer));
    auto av = engine(1);
    // The rows run in sequence on one engine, so the order is part of the test. Each row that
    // expects a change follows one that left the opposite state: "pause" comes after
    // "prepareToPlay", and the second "stop" precedes "beginSeekingBackward" so that the switch
    // back to awake can be seen.
    const struct {
        std::string call;
        std::function<void(KZMediaPlayerController&)> operation;
        std::optional<bool> keptAwake;  // none: the keep-awake request is left as it was
    } cases[] = {
        {"prepareToPlay", [](auto& c) { c.prepareToPlay(); }, true},
        {"pause", [](auto& c) { c.pause(); }, false},
        {"play", [](auto& c) { c.play(); }, true},
        {"stop", [](auto& c) { c.stop(); }, false},
        {"beginSeekingForward", [](auto& c) { c.beginSeekingForward(); }, true},
        {"endSeeking", [](auto& c) { c.endSeeking(); }, std::nullopt},
        {"stop", [](auto& c) { c.stop(); }, false},
        {"beginSeekingBackward", [](auto& c) { c.beginSeekingBackward(); }, true},
        {"endSeeking", [](auto& c) { c.endSeeking(); }, std::nullopt},
        {"setCurrentPlaybackTime(8.25)", [](auto& c) { c.setCurrentPlaybackTime(8.25); }, std::nullopt},
        {"setVolume(0.5)", [](auto& c) { c.setVolume(0.5f); }, std::nullopt},
        {"setCurrentPlaybackQuality(high)", [](auto& c) { c.setCurrentPlaybackQuality("high"); }, std::nullopt},
        {"requestThumbnail(3.5,1)",
         [](auto& c) { c.requestThumbnailImageWithSize(CGSize{80, 45}, 3.5, 1, [](double, auto&, double, auto&) {}); },
         std::nullopt},
        {"cancelAllThumbnailImageRequests", [](auto& c) { c.cancelAllThumbnailImageRequests(); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Taken before the operation, as the expected value for rows that must leave the request
        // alone. For "endSeeking" after "beginSeekingForward" it is true, so ending a seek keeps
        // the device awake.
        bool before = keptAwake();
        log->clear();
        c.operation(*controller);
        // Compares the whole log, so an extra call to the engine fails just as a missing one does.
        EXPECT_EQ(*log, Log{"AV1." + c.call});
        // Checks the state seen from inside the engine's call; the next check covers the state
        // after the operation returned. Together they show the request was set first and not
        // altered later.
        EXPECT_EQ(av->keptAwakeAtLastCall, c.keptAwake.value_or(before));
        EXPECT_EQ(keptAwake(), c.keptAwake.value_or(before));
    }
}

TEST_F(MediaPlayerControllerTest, QueriesAnswerTheActiveEngines) {
    setAsset(assetOfPipeline(KZPlaybackPipelineVortane));
    auto vortane = engine(1);
    // A reference into the engine, valid because the local shared pointer keeps that engine alive
    // for the whole test.
    const Answers& a = vortane->answers;
    EXPECT_TRUE(controller->isPreparedToPlay());
    EXPECT_EQ(controller->loadState(), a.loadState);
    EXPECT_EQ(controller->playbackState(), a.playbackState);
    EXPECT_DOUBLE_EQ(controller->duration(), a.duration);
    EXPECT_DOUBLE_EQ(controller->bufferedDuration(), a.bufferedDuration);
    EXPECT_DOUBLE_EQ(controller->currentPlaybackTime(), a.currentPlaybackTime);
    // Derived by the engine's base class from the duration it is asked for, here a single range of
    // 42 seconds.
    EXPECT_EQ(controller->seekableTimeRanges().size(), 1u);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(controller->seekableTimeRanges()[0].duration), 42.0);
    EXPECT_EQ(controller->availablePlaybackQualities(), a.qualities);
    EXPECT_EQ(controller->currentPlaybackQuality(), "high");
    EXPECT_EQ(controller->naturalSize(), a.naturalSize);
    EXPECT_EQ(controller->mediaTypes(), a.mediaTypes);
    EXPECT_EQ(controller->mediaSourceType(), a.mediaSourceType);
    EXPECT_TRUE(controller->isAirPlayVideoActive());
    EXPECT_EQ(controller->view(), a.view);
    EXPECT_TRUE(controller->canSeek());
    EXPECT_TRUE(controller->canPlayAfterScrubbing());
    EXPECT_FALSE(controller->canDetach());
    EXPECT_TRUE(controller->canGenerateThumbnails());
    EXPECT_FALSE(controller->canHideUI());
    // Compared with the engine and not with a fixed number, because the base class supplies the
    // volume.
    EXPECT_FLOAT_EQ(controller->volume(), vortane->volume());

    // These two flags live in the engine. Reading them from both sides shows that the setter
    // forwards and that the getter asks the same engine.
    controller->setAttachAsLoad(true);
    controller->setForceLoad(true);
    EXPECT_TRUE(vortane->attachAsLoad());
    EXPECT_TRUE(vortane->forceLoad());
    EXPECT_TRUE(controller->attachAsLoad());
    EXPECT_TRUE(controller->forceLoad());
}

// Without an engine (at creation and after a teardown) every query has its fixed answer, every
// operation does nothing, and a thumbnail request gets no answer.
TEST_F(MediaPlayerControllerTest, WithoutAnEngineQueriesAnswerFixedValues) {
    // Two ways to have no engine: one controller that has not been given an asset, and one whose
    // engine was torn down. Both must behave alike, so no answer may linger from the old engine.
    auto fresh = KZMediaPlayerController::init();
    auto tornDown = KZMediaPlayerController::initWithAsset(assetOfPipeline(KZPlaybackPipelineFFmpeg));
    tornDown->setAsset(nullptr);
    for (const auto& c : {fresh, tornDown}) {
        // The operations run before the queries on purpose. A volume of 0.1, a position of 4.0 and
        // the two load flags must leave no trace in the answers that follow.
        c->prepareToPlay();
        c->play();
        c->setCurrentPlaybackTime(4.0);
        c->setVolume(0.1f);
        c->setCurrentPlaybackQuality("high");
        c->setAttachAsLoad(true);
        c->setForceLoad(true);
        c->cancelAllThumbnailImageRequests();
        c->stop();
        EXPECT_EQ(c->asset(), nullptr);
        EXPECT_FALSE(c->isPreparedToPlay());
        EXPECT_EQ(c->loadState(), 0);
        EXPECT_EQ(c->playbackState(), 0);
        EXPECT_EQ(c->mediaTypes(), 0);
        EXPECT_EQ(c->mediaSourceType(), 0);
        EXPECT_EQ(c->activePlaybackPipeline(), 0);
        EXPECT_DOUBLE_EQ(c->duration(), 0.0);
        EXPECT_DOUBLE_EQ(c->bufferedDuration(), 0.0);
        EXPECT_DOUBLE_EQ(c->initialPlaybackTime(), 0.0);
        EXPECT_DOUBLE_EQ(c->currentPlaybackTime(), 0.0);
        EXPECT_FLOAT_EQ(c->volume(), 0.0f);
        EXPECT_TRUE(c->seekableTimeRanges().empty());
        EXPECT_TRUE(c->availablePlaybackQualities().empty());
        EXPECT_EQ(c->currentPlaybackQuality(), "");
        EXPECT_EQ(c->naturalSize(), CGSize{});
        EXPECT_FALSE(c->isAirPlayVideoActive());
        EXPECT_EQ(c->view(), nullptr);
        EXPECT_FALSE(c->canSeek());
        EXPECT_FALSE(c->canPlayAfterScrubbing());
        EXPECT_FALSE(c->canDetach());
        EXPECT_FALSE(c->attachAsLoad());
        EXPECT_FALSE(c->forceLoad());
        EXPECT_FALSE(c->canGenerateThumbnails());
        EXPECT_FALSE(c->canHideUI());

        bool answered = false;
        c->requestThumbnailImageWithSize(CGSize{80, 45}, 2.5, 0,
                                         [&](double, const UIImagePtr&, double, const NSErrorPtr&) { answered = true; });
        EXPECT_FALSE(answered);
    }
    // Of the torn-down controller's engine only the calls of its set-up and teardown reached it.
    EXPECT_EQ(log->back(), "FFmpeg1.dispose");
}

TEST_F(MediaPlayerControllerTest, ActiveEnginesPostsBecomeNotificationsOfTheController) {
    setAsset(assetOfPipeline(KZPlaybackPipelineAVPlayer));
    auto av = engine(1);
    auto error = NSError::errorWithDomain("PlayerErrorDomain", 1);
    // The progress values 0.25 and -1.0 are exact in both float and double, so widening them for
    // the user info keeps the comparison exact. The negative one also shows that progress is
    // passed on without clamping.
    const struct {
        std::string name;
        std::function<void(KZMediaPlayerController&, const KZMediaPlayer*)> post;
        ValueDictionary userInfo;
    } cases[] = {
        {KZMediaPlayerPrepareToPlayProgressNotification,
         [](auto& c, auto* p) { c.postPrepareToPlayProgressNotificationWithProgress(0.25f, p); },
         {{"progress", Value(0.25)}}},
        {KZMediaPlayerPrepareToPlayProgressNotification,
         [](auto& c, auto* p) { c.postPrepareToPlayProgressNotificationWithProgress(-1.0f, p); },
         {{"progress", Value(-1.0)}}},
        {KZMediaPlayerLoadStateDidChangeNotification,
         [](auto& c, auto* p) { c.postLoadStateDidChangeNotificationFromPlayer(p); }, {}},
        {KZMediaPlayerPlaybackStateDidChangeNotification,
         [](auto& c, auto* p) { c.postPlaybackStateDidChangeNotificationFromPlayer(p); }, {}},
        {KZMediaPlayerPlaybackDidFinishNotification,
         [](auto& c, auto* p) { c.postPlaybackDidFinishNotificationWithError(nullptr, p); },
         {{"KZMediaPlayerPlaybackDidFinishReasonUserInfoKey", Value(0)}}},
        {KZMediaPlayerPlaybackDidFinishNotification,
         [error](auto& c, auto* p) { c.postPlaybackDidFinishNotificationWithError(error, p); },
         {{"KZMediaPlayerPlaybackDidFinishReasonUserInfoKey", Value(1)}, {"error", Value(error)}}},
        {KZMediaSourceTypeAvailableNotification,
         [](auto& c, auto* p) { c.postMediaSourceTypeAvailableNotificationFromPlayer(p); }, {}},
        {KZMediaMediaTypesAvailableNotification,
         [](auto& c, auto* p) { c.postMediaTypesAvailableNotificationFromPlayer(p); }, {}},
        {KZMediaDurationAvailableNotification,
         [](auto& c, auto* p) { c.postMediaDurationAvailableNotificationFromPlayer(p); }, {}},
        {KZMediaNaturalMovieSizeAvailableNotification,
         [](auto& c, auto* p) { c.postNaturalMovieSizeAvailableNotificationFromPlayer(p); }, {}},
        {KZMediaPlayerCurrentPlaybackTimeDidChangeNotification,
         [](auto& c, auto* p) { c.postCurrentPlaybackTimeDidChangeNotificationFromPlayer(p); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each row, so the count below covers the post of that row alone.
        KZMediaPlayerNotificationRecorder recorder(controllerNotifications);
        // Goes through the engine's own link to the controller, the route a real engine takes,
        // with the engine as the sender.
        c.post(*av->playerController(), av.get());
        auto posts = recorder.notifications();
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].name, c.name);
        // Observers see the controller as the object although the engine was the sender, so they
        // can go on observing across a change of engine.
        EXPECT_EQ(posts[0].object, Value(controller));
        EXPECT_EQ(posts[0].userInfo, c.userInfo);
    }
}

// No user action ends this playback. The finish post itself has to release the keep-awake request,
// as pause or stop would.
TEST_F(MediaPlayerControllerTest, FinishWithoutAnErrorLetsTheDeviceSleep) {
    setAsset(assetOfPipeline(KZPlaybackPipelineFFmpeg));
    controller->play();
    ASSERT_TRUE(keptAwake());
    controller->postPlaybackDidFinishNotificationWithError(nullptr, engine(1).get());
    EXPECT_FALSE(keptAwake());
}

// The engine of an earlier asset may still call in; only its finish has an effect: the device may
// sleep again.
TEST_F(MediaPlayerControllerTest, PostsOfAnEngineThatIsNoLongerActiveAreDropped) {
    setAsset(assetOfPipeline(KZPlaybackPipelineAVPlayer));
    // Keeps the first engine alive past its retirement. Without this reference the controller's
    // release would destroy it, and there would be no former sender left to test.
    auto former = engine(1);
    setAsset(assetOfPipeline(KZPlaybackPipelineWeb));
    controller->play();
    ASSERT_TRUE(keptAwake());

    KZMediaPlayerNotificationRecorder recorder(controllerNotifications);
    // The retired engine still refers to the controller, so its late posts do arrive there and are
    // filtered by comparing the sender with the active engine.
    ASSERT_EQ(former->playerController(), controller);
    former->playerController()->postLoadStateDidChangeNotificationFromPlayer(former.get());
    former->playerController()->postPlaybackStateDidChangeNotificationFromPlayer(former.get());
    former->playerController()->postPrepareToPlayProgressNotificationWithProgress(1.0f, former.get());
    former->playerController()->postMediaDurationAvailableNotificationFromPlayer(former.get());
    // The finish clears the keep-awake request before or regardless of the sender check, although
    // the Web engine is the one that was told to play.
    former->playerController()->postPlaybackDidFinishNotificationWithError(nullptr, former.get());
    // A null sender is dropped too. The controller tests for null explicitly, since a plain
    // comparison would match when no engine is active.
    controller->postLoadStateDidChangeNotificationFromPlayer(nullptr);
    EXPECT_TRUE(recorder.notifications().empty());
    EXPECT_FALSE(keptAwake());
}

// A new asset for another engine retires the active one before the new engine is made: volume
// reporting off, stopped, content access cleared, disposed, and released from its slot.
TEST_F(MediaPlayerControllerTest, AnAssetForAnotherEngineRetiresTheActiveOneFirst) {
    setAsset(assetOfPipeline(KZPlaybackPipelineAVPlayer));
    // Weak, so that the test itself does not hold the engine and the expiry check further down
    // reflects the controller's release.
    std::weak_ptr<StandInEngine> former = engine(1);
    log->clear();

    setAsset(assetOfPipeline(KZPlaybackPipelineFFmpeg));
    // Retirement is complete before "make FFmpeg2", so two engines are not active side by side.
    // The old engine is silenced first, which keeps its stop from being reported as a volume
    // change.
    EXPECT_EQ(*log, (Log{"AV1.notifyVolumeChanges(NO)", "AV1.stop", "AV1.setAssetContentAccess(none)", "AV1.dispose",
                         "make FFmpeg2", "FFmpeg2.setInitialPlaybackTime(0)", "FFmpeg2.setScalingMode(3)",
                         "FFmpeg2.setAllowsAirPlay(NO)", "FFmpeg2.notifyVolumeChanges(YES)",
                         "FFmpeg2.setAssetContentAccess(4)"}));
    EXPECT_TRUE(former.expired());

    // The platform pipeline comes back with a fresh engine.
    log->clear();
    setAsset(assetOfPipeline(KZPlaybackPipelineHLSProxy));
    // Entries 0 to 3 retire the FFmpeg engine (reporting off, stop, access cleared, dispose), so
    // entry 4 is the making of the next one, the third in this test.
    EXPECT_EQ(log->at(4), "make AV3");
}

TEST_F(MediaPlayerControllerTest, AnEngineThatCanDetachIsRetiredWithoutBeingStopped) {
    Answers detaching;
    detaching.canDetach = true;
    // Has to be set before the asset, because the maker copies the answers into the engine as it
    // is created.
    nextAnswers = detaching;
    setAsset(assetOfPipeline(KZPlaybackPipelineChromeCast));
    // Back to the defaults, so the AVPlayer engine made next does not count as detaching.
    nextAnswers.reset();
    log->clear();

    setAsset(assetOfPipeline(KZPlaybackPipelineAVPlayer));
    // The first four entries cover the whole retirement plus the next "make". There is no
    // "Cast1.stop" between them, so playback on a detached engine is not ended by the switch.
    EXPECT_EQ(Log(log->begin(), log->begin() + 4),
              (Log{"Cast1.notifyVolumeChanges(NO)", "Cast1.setAssetContentAccess(none)", "Cast1.dispose", "make AV2"}));
}

TEST_F(MediaPlayerControllerTest, TeardownStopsClearsAndDisposesTheActiveEngineAndReleasesEveryEngine) {
    for (bool canDetach : {false, true}) {
        SCOPED_TRACE(canDetach);
        Answers answers;
        answers.canDetach = canDetach;
        nextAnswers = answers;
        setAsset(assetOfPipeline(KZPlaybackPipelineWeb));
        std::weak_ptr<StandInEngine> web = made.back().lock();
        // Copied while the engine is alive; after the teardown the weak pointer can no longer
        // supply the name for the expected log.
        std::string name = web.lock()->name();
        log->clear();

        KZMediaPlayerNotificationRecorder recorder(controllerNotifications);
        controller->setAsset(nullptr);
        Log expected{name + ".notifyVolumeChanges(NO)", name + ".stop", name + ".setAssetContentAccess(none)",
                     name + ".dispose"};
        // Entry 1 is the stop, the one step that a detaching engine is spared. The rest of the
        // order is the same in both rounds.
        if (canDetach) expected.erase(expected.begin() + 1);
        EXPECT_EQ(*log, expected);
        EXPECT_TRUE(web.expired());
        EXPECT_EQ(controller->asset(), nullptr);
        // Teardown is silent: observers get none of the playback notifications, not even a finish.
        EXPECT_TRUE(recorder.notifications().empty());
    }
    log->clear();
    setAsset(assetOfPipeline(KZPlaybackPipelineWeb));
    // The two rounds made Web1 and Web2, so the slot was emptied each time and a third engine is
    // needed.
    EXPECT_EQ(log->front(), "make Web3");
}

// Clearing the asset is harmless when none was set and may be repeated; no engine is made just to
// be torn down.
TEST_F(MediaPlayerControllerTest, TeardownWithoutAnEngineDoesNothing) {
    KZMediaPlayerNotificationRecorder recorder(controllerNotifications);
    controller->setAsset(nullptr);
    EXPECT_TRUE(log->empty());
    EXPECT_TRUE(recorder.notifications().empty());
}

TEST_F(MediaPlayerControllerTest, DestroyingTheControllerLetsTheDeviceSleepAndEndsVolumeReporting) {
    setAsset(assetOfPipeline(KZPlaybackPipelineVortane));
    controller->play();
    // Makes the later check meaningful: the device must be awake before the destruction for its
    // release to be observable.
    ASSERT_TRUE(keptAwake());
    log->clear();
    // Drops the fixture's pointer, so the controller's destructor runs here. The fixture's
    // teardown then resets an empty pointer, which does nothing.
    controller.reset();
    EXPECT_FALSE(keptAwake());
    EXPECT_EQ(log->front(), "Vortane1.notifyVolumeChanges(NO)");
    // The controller held the last strong reference, so its engine goes with it.
    EXPECT_TRUE(made[0].expired());
}

// A plain engine reports its volume on activation; another asset for it switches reporting off and on,
// so it still reports once.
TEST(MediaPlayerControllerDefaultEngines, PlainEngineReportsItsVolumeOncePerAsset) {
    // Runs without the fixture, so it registers its own maker and keeps the former one to put back
    // at the end.
    KZMediaPlayerEngineMaker saved = KZRegisterMediaPlayerEngine(
        KZMediaPlayerEngineSlot::FFmpeg, [](const KZMediaPlayerControllerPtr& c) { return std::make_shared<KZMediaPlayer>(c); });
    auto controller = KZMediaPlayerController::init();
    KZMediaPlayerNotificationRecorder recorder(
        {KZMediaPlayerVolumeDidChangeNotification, KZMediaPlayerVolumeSinkDidChangeNotification});
    controller->setAsset(assetOfPipeline(KZPlaybackPipelineFFmpeg));
    auto posts = recorder.notifications();
    // One activation gives two posts, one for the volume and one for the volume sink, both from
    // the same engine.
    ASSERT_EQ(posts.size(), 2u);
    // The post's object is the engine itself here, unlike the controller's own notifications, and
    // it is how the test gets hold of an engine the controller keeps private.
    auto engine = posts[0].object.asObjectOf<KZMediaPlayer>();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(posts[1].object, posts[0].object);
    EXPECT_EQ(engine->playerController(), controller);
    EXPECT_EQ(controller->activePlaybackPipeline(), KZPlaybackPipelineFFmpeg);

    controller->setAsset(assetOfPipeline(KZPlaybackPipelineFFmpeg));
    // Discards what the second activation posted, so the final check counts only the reports
    // caused by the volume change.
    recorder.clear();
    MPMusicPlayerController::applicationMusicPlayer()->beginGeneratingPlaybackNotifications();
    float volume = MPMusicPlayerController::applicationMusicPlayer()->volume();
    // Picks a value that surely differs from the current one, so there is a change to report: 0.8
    // leads to 0.25, while 0.5 or less leads to 0.75.
    controller->setVolume(volume > 0.5f ? 0.25f : 0.75f);
    MPMusicPlayerController::applicationMusicPlayer()->endGeneratingPlaybackNotifications();
    // A single entry shows that reporting was switched off before it was switched on again; with a
    // second registration left over, the change would be reported twice.
    EXPECT_EQ(recorder.names(), Log{KZMediaPlayerVolumeDidChangeNotification});
    // The volume belongs to the shared application player, so the former value is put back for
    // whatever runs next.
    controller->setVolume(volume);
    KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::FFmpeg, saved);
}

}  // namespace
