#include "app/MediaPlayer/KZAsset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "app/MediaPlayer/KZAVAsset.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/MediaPlayer/KZChromeCastAsset.h"
#include "app/MediaPlayer/KZFMAsset.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZVortaneAsset.h"
#include "app/MediaPlayer/KZWebAsset.h"
#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

// An asset whose reader answers what the test sets, counting its loads.
class ScriptedAsset : public KZAsset {
public:
    using KZAsset::KZAsset;
    // Left unset, the answer and error make a load that finds nothing and reports no failure. Set
    // them and the gate before the first load starts, since the reader uses them without a lock.
    std::optional<ValueDictionary> answer;
    NSErrorPtr error;
    std::shared_ptr<DispatchSemaphore> gate;  // when set, the load waits for it
    // Atomic because the load runs on the asset queue while the test reads the count from its own
    // thread; mutable because the reader is const.
    mutable std::atomic<int> loads{0};

protected:
    std::optional<ValueDictionary> loadValuesFromURL(const NSURL&, const std::optional<std::string>&,
                                                     NSErrorPtr* out) const override {
        // Counted before the gate, so a load that is still held back already shows.
        ++loads;
        // The wait is bounded, so a test that never signals fails or runs slowly instead of
        // hanging.
        if (gate) gate->wait(std::chrono::seconds(10));
        if (error && out) *out = error;
        return answer;
    }
};

// Registers stand-in classes for every kind while alive; each remembers what it was asked.
class ClassRegistration {
public:
    // By default a probe refuses known values and finds nothing, so a test sets up only the
    // classes it wants to win.
    struct Probe {
        std::function<bool(const ValueDictionary&)> canInit = [](const ValueDictionary&) { return false; };
        std::optional<ValueDictionary> answer;
        NSErrorPtr error;
        std::shared_ptr<DispatchSemaphore> gate;
        std::atomic<int> probes{0};
    };

    ClassRegistration() {
        for (auto kind : kinds) {
            previous[static_cast<int>(kind)] = KZAsset::registeredAssetClass(kind);
            // The closures share ownership of the probe, so one that is still waiting at its gate
            // can finish after this object is gone. The make closure captures this object itself
            // and must not be called later than that.
            auto probe = std::make_shared<Probe>();
            probes[static_cast<int>(kind)] = probe;
            KZAsset::registerAssetClass(
                kind, {[probe](const ValueDictionary& values) { return probe->canInit(values); },
                       [probe](const NSURL&, const std::optional<std::string>&, NSErrorPtr* error) {
                           ++probe->probes;
                           if (probe->gate) probe->gate->wait(std::chrono::seconds(10));
                           // Written even when there is no error, which clears whatever the
                           // caller's variable held. An error and an answer can be returned
                           // together, and the probing test uses that.
                           if (error) *error = probe->error;
                           return probe->answer;
                       },
                       [this, kind](const NSURL& url, const std::optional<ValueDictionary>& values,
                                    const std::optional<std::string>& extension) {
                           // Keeps only the latest kind made. The asset receives the values and
                           // extension exactly as the factory passed them, so a test can read them
                           // back from it.
                           made = kind;
                           return std::make_shared<ScriptedAsset>(url, values, extension);
                       }});
        }
    }
    ~ClassRegistration() {
        // A kind that had no record before gets an empty one, which removes it from the table
        // again.
        for (auto kind : kinds) KZAsset::registerAssetClass(kind, previous[static_cast<int>(kind)].value_or(KZAssetClass{}));
    }
    // The reference stays valid while this object lives, since the constructor fills the slot of
    // every kind.
    Probe& probe(KZAssetClassKind kind) { return *probes[static_cast<int>(kind)]; }

    std::optional<KZAssetClassKind> made;

private:
    static constexpr KZAssetClassKind kinds[] = {KZAssetClassKind::FFmpeg, KZAssetClassKind::AVFoundation,
                                                 KZAssetClassKind::Vortane, KZAssetClassKind::Web,
                                                 KZAssetClassKind::ChromeCast};
    // Both arrays are indexed by the enumerator's number, FFmpeg at 0 up to ChromeCast at 4. A new
    // kind needs a larger size here and an entry in the list above.
    std::shared_ptr<Probe> probes[5];
    std::optional<KZAssetClass> previous[5];
};

ValueDictionary withContainer(int type) { return {{KZAssetMetadataKeyContainerFileType, type}}; }

TEST(KZAssetFactory, ChoosesTheClassByDeviceURLExtensionAndMetadata) {
    ClassRegistration classes;
    classes.probe(KZAssetClassKind::FFmpeg).canInit = [](const ValueDictionary& v) {
        return v.at(KZAssetMetadataKeyContainerFileType) == Value(4);
    };
    classes.probe(KZAssetClassKind::AVFoundation).canInit = [](const ValueDictionary& v) {
        return v.at(KZAssetMetadataKeyContainerFileType) == Value(1);
    };
    classes.probe(KZAssetClassKind::Vortane).canInit = [](const ValueDictionary& v) {
        return v.at(KZAssetMetadataKeyContainerFileType) == Value(9);
    };
    auto cast = std::make_shared<NSObject>();
    struct Case {
        const char* url;
        ValueDictionary metadata;
        NSObjectPtr cast;
        std::optional<KZAssetClassKind> kind;
        std::optional<std::string> extension;
    };
    // The rows fix the order of precedence. A cast device wins over the web class for the same
    // URL, and no extension is reported. A path without an extension falls back on the parameter,
    // so "stream?mediaextension=MKV" gives "mkv", but "a.mp4?mediaextension=mkv" stays "mp4". For
    // a local a.mp4, container 4 moves the choice to FFmpeg, while the unclaimed 7 leaves it with
    // the extension's class; over http even container 4 changes nothing.
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=abc", {}, cast, KZAssetClassKind::ChromeCast, std::nullopt},
        {"https://www.youtube.com/watch?v=abc", {}, nullptr, KZAssetClassKind::Web, std::nullopt},
        {"http://127.0.0.1/stream?mediaextension=MKV", {}, nullptr, KZAssetClassKind::FFmpeg, "mkv"},
        {"http://127.0.0.1/a.mp4?mediaextension=mkv", {}, nullptr, KZAssetClassKind::AVFoundation, "mp4"},
        {"assets-library://asset/asset.AVI?id=1", {}, nullptr, KZAssetClassKind::AVFoundation, "avi"},
        {"ipod-library://item/item", {}, nullptr, KZAssetClassKind::AVFoundation, std::nullopt},
        {"file:///m/a.MOV", {}, nullptr, KZAssetClassKind::AVFoundation, "mov"},
        {"file:///m/a.webm", {}, nullptr, KZAssetClassKind::FFmpeg, "webm"},
        {"file:///m/a.wmv", {}, nullptr, KZAssetClassKind::Vortane, "wmv"},
        {"file:///m/a.xyz", withContainer(4), nullptr, KZAssetClassKind::FFmpeg, "xyz"},
        {"file:///m/a.xyz", withContainer(9), nullptr, KZAssetClassKind::Vortane, "xyz"},
        {"file:///m/a.xyz", withContainer(1), nullptr, KZAssetClassKind::AVFoundation, "xyz"},
        {"file:///m/a.xyz", withContainer(7), nullptr, std::nullopt, "xyz"},
        // A local file's stored container outranks an extension whose class cannot take it apart.
        {"file:///m/a.mp4", withContainer(4), nullptr, KZAssetClassKind::FFmpeg, "mp4"},
        {"file:///m/a.mp4", withContainer(1), nullptr, KZAssetClassKind::AVFoundation, "mp4"},
        {"file:///m/a.mp4", withContainer(7), nullptr, KZAssetClassKind::AVFoundation, "mp4"},
        {"http://127.0.0.1/a.mp4", withContainer(4), nullptr, KZAssetClassKind::AVFoundation, "mp4"},
        {"file:///m/noextension", {}, nullptr, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The function takes the metadata by non-const reference and may replace it, so the
        // constant row is copied first.
        ValueDictionary metadata = c.metadata;
        // Starting from a leftover value shows that the output is overwritten even when the result
        // is no extension.
        std::optional<std::string> extension = "stale";
        auto kind = KZAsset::assetSubclassForURL(NSURL::URLWithString(c.url), metadata, false, c.cast, &extension);
        EXPECT_EQ(kind, c.kind) << c.url;
        EXPECT_EQ(extension, c.extension) << c.url;
    }
    // Probing was switched off in every row, so the choice must come from the URL and metadata
    // alone.
    EXPECT_EQ(classes.probe(KZAssetClassKind::FFmpeg).probes, 0);
}

// Three answers are rejected or accepted for different reasons. FFmpeg's is complete but comes
// with an error, AVFoundation's has a container but no codec, and Vortane's has a container and an
// audio codec, so Vortane wins. A video codec is therefore not required.
TEST(KZAssetFactory, ProbingPassesOverFailedAndEmptyAnswersAndTakesTheProbedValues) {
    ClassRegistration classes;
    auto& fm = classes.probe(KZAssetClassKind::FFmpeg);
    auto& av = classes.probe(KZAssetClassKind::AVFoundation);
    auto& vortane = classes.probe(KZAssetClassKind::Vortane);
    fm.error = NSError::errorWithDomain(NSPOSIXErrorDomain, 5, {});
    fm.answer = ValueDictionary{{KZAssetMetadataKeyContainerFileType, 4}, {KZAssetMetadataKeyVideoCodec, 1}};
    av.answer = ValueDictionary{{KZAssetMetadataKeyContainerFileType, 1}};  // no codec
    vortane.answer = ValueDictionary{{KZAssetMetadataKeyContainerFileType, 9}, {KZAssetMetadataKeyAudioCodec, 2},
                                     {KZAssetMetadataKeyTitle, "probed"}};

    auto asset = KZAsset::assetWithURL(NSURL::URLWithString("file:///m/a.bin"), true);
    ASSERT_TRUE(asset);
    EXPECT_EQ(classes.made, KZAssetClassKind::Vortane);
    EXPECT_FALSE(asset->containerFileExtension());
    // The title arrives too, so the asset was built from the whole probed dictionary and not just
    // from the values that decided the choice.
    EXPECT_EQ(asset->metadata(), vortane.answer);
    // One call per class: the two rejected answers were asked for, and none was asked for twice.
    EXPECT_EQ(fm.probes + av.probes + vortane.probes, 3);

    // With the last usable answer gone, probing ends in no asset. The next call gives none as
    // well, because "bin" selects no class by itself.
    vortane.answer.reset();
    EXPECT_FALSE(KZAsset::assetWithURL(NSURL::URLWithString("file:///m/a.bin"), true));
    EXPECT_FALSE(KZAsset::assetWithURL(NSURL::URLWithString("file:///m/a.bin"), false));
}

TEST(KZAssetFactory, AProbeThatOverrunsTheDeadlineIsPassedOver) {
    TemporaryHome home("asset_probe_deadline");
    // Long enough for the answering probe on a loaded machine; the gated one always overruns it.
    NSUserDefaults::standardUserDefaults()->setDouble(1.0, "ffmpegProbeTimeoutSecs");
    ClassRegistration classes;
    // A count of zero makes the FFmpeg probe block at once. It would wait up to ten seconds, far
    // beyond the one-second limit set above, although its answer would otherwise be acceptable.
    auto gate = DispatchSemaphore::create(0);
    auto& fm = classes.probe(KZAssetClassKind::FFmpeg);
    fm.gate = gate;
    fm.answer = ValueDictionary{{KZAssetMetadataKeyContainerFileType, 4}, {KZAssetMetadataKeyVideoCodec, 1}};
    classes.probe(KZAssetClassKind::AVFoundation).answer =
        ValueDictionary{{KZAssetMetadataKeyContainerFileType, 1}, {KZAssetMetadataKeyAudioCodec, 1}};
    ValueDictionary metadata;
    // The extension output is optional, and null is passed here because only the kind and the
    // metadata matter.
    auto kind = KZAsset::assetSubclassForURL(NSURL::URLWithString("file:///m/slow"), metadata, true, nullptr, nullptr);
    // Releases the held probe after the choice is made; signalling earlier would let it answer in
    // time and defeat the test.
    gate->signal();
    EXPECT_EQ(kind, KZAssetClassKind::AVFoundation);
    // The metadata began empty and holds AVFoundation's 1, not the 4 of the overdue answer.
    EXPECT_EQ(metadata.at(KZAssetMetadataKeyContainerFileType), Value(1));
}

TEST(KZAssetFactory, NoAssetWithoutAURLOrARegisteredClass) {
    EXPECT_FALSE(KZAsset::assetWithURL(NSURL(), true));
    ClassRegistration classes;
    KZAsset::registerAssetClass(KZAssetClassKind::AVFoundation, {});
    EXPECT_FALSE(KZAsset::assetWithURL(NSURL::URLWithString("file:///m/a.mp4"), false));
}

TEST(KZAssetFactory, TheAppsClassesByDeviceURLExtensionAndMetadata) {
    auto cast = std::make_shared<NSObject>();
    struct Case {
        const char* url;
        ValueDictionary metadata;
        NSObjectPtr cast;
        KZPlaybackPipeline pipeline;
        std::optional<std::string> extension;
        // A plain function pointer is enough because the checks below capture nothing and convert
        // to it.
        bool (*isClass)(const KZAssetPtr&);
    };
    auto isCast = [](const KZAssetPtr& a) { return static_cast<bool>(std::dynamic_pointer_cast<KZChromeCastAsset>(a)); };
    auto isWeb = [](const KZAssetPtr& a) { return static_cast<bool>(std::dynamic_pointer_cast<KZWebAsset>(a)); };
    auto isFM = [](const KZAssetPtr& a) { return static_cast<bool>(std::dynamic_pointer_cast<KZFMAsset>(a)); };
    auto isVortane = [](const KZAssetPtr& a) { return static_cast<bool>(std::dynamic_pointer_cast<KZVortaneAsset>(a)); };
    auto isAV = [](const KZAssetPtr& a) { return static_cast<bool>(std::dynamic_pointer_cast<KZAVAsset>(a)); };
    // Class and pipeline are separate answers: the remote "mkv" stream becomes a KZFMAsset whose
    // pipeline is still 0. The cast device takes a local file as well as a web page. Schemes are
    // matched without regard to case, and the RTSPT row reports "mp3" even though the scheme
    // decides the class.
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=abc", {}, cast, KZPlaybackPipelineChromeCast, std::nullopt, isCast},
        {"file:///m/a.mkv", {}, cast, KZPlaybackPipelineChromeCast, std::nullopt, isCast},
        {"https://www.youtube.com/watch?v=abc", {}, nullptr, KZPlaybackPipelineWeb, std::nullopt, isWeb},
        {"http://127.0.0.1:9/stream?mediaextension=MKV", {}, nullptr, KZPlaybackPipelineUnknown, "mkv", isFM},
        {"file:///m/a.kdvb", {}, nullptr, KZPlaybackPipelineVortane, "kdvb", isVortane},
        // AVI with no codec known passes every FFmpeg test.
        {"file:///m/a.xyz", withContainer(4), nullptr, KZPlaybackPipelineFFmpeg, "xyz", isFM},
        {"file:///m/a.xyz", withContainer(9), nullptr, KZPlaybackPipelineVortane, "xyz", isVortane},
        {"file:///m/a.xyz", withContainer(10), nullptr, KZPlaybackPipelineVortane, "xyz", isVortane},
        {"file:///m/a.xyz", withContainer(1), nullptr, KZPlaybackPipelineAVPlayer, "xyz", isAV},
        {"file:///m/a.m4v", {}, nullptr, KZPlaybackPipelineAVPlayer, "m4v", isAV},
        {"assets-library://asset/asset.AVI?id=1", {}, nullptr, KZPlaybackPipelineAVPlayer, "avi", isAV},
        // The streaming schemes the information property list declares for the framework engine.
        {"rtsp://127.0.0.1:9/live", {}, nullptr, KZPlaybackPipelineVortane, std::nullopt, isVortane},
        {"RTSPT://127.0.0.1:9/clip.mp3", {}, nullptr, KZPlaybackPipelineVortane, "mp3", isVortane},
    };
    for (const Case& c : cases) {
        KZAssetPtr asset = KZAsset::assetWithURL(NSURL::URLWithString(c.url), c.metadata, false, c.cast);
        // Stops the test at the first missing asset, since the checks that follow dereference it.
        ASSERT_TRUE(asset) << c.url;
        EXPECT_TRUE(c.isClass(asset)) << c.url;
        EXPECT_EQ(asset->containerFileExtension(), c.extension) << c.url;
        EXPECT_EQ(asset->assetContentAccess()->playbackPipeline(), c.pipeline) << c.url;
        EXPECT_FALSE(asset->assetContentAccess()->segmenter()) << c.url;
    }
    // Containers 9 and 10 led to Vortane above, but 11 belongs to no class and "xyz" offers
    // nothing to fall back on.
    EXPECT_FALSE(KZAsset::assetWithURL(NSURL::URLWithString("file:///m/a.xyz"), withContainer(11), false, nullptr));
}

TEST(KZAssetFactory, WebAssetsKnowTheirValuesAndFrameworkAssetsNeedTheFramework) {
    auto web = KZAsset::assetWithURL(NSURL::URLWithString("https://www.youtube.com/watch?v=abc"), false);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->containerFileType(), 1);
    EXPECT_EQ(web->videoCodec(), 1);
    EXPECT_EQ(web->audioCodec(), 1);
    // The three codes read above account for all three entries, so the asset holds no other
    // values.
    EXPECT_EQ(web->metadata()->size(), 3u);

    auto framework = KZAsset::assetWithURL(NSURL::URLWithString("file:///m/a.kd"), false);
    ASSERT_TRUE(framework);
    // Without the framework installed its media are unrecognised.
    NSErrorPtr error;
    framework->loadValuesSynchronouslyForKeys(std::nullopt, &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
    EXPECT_EQ(error->code(), 79);
    EXPECT_EQ(framework->statusOfValueForKey(KZAssetMetadataKeyTitle, nullptr), KZAssetValueStatusFailed);
    // The failed load does not change the pipeline, which here still follows from the class of the
    // asset.
    EXPECT_EQ(framework->assetContentAccess()->playbackPipeline(), KZPlaybackPipelineVortane);

    // Neither answers a probe: a URL nothing else recognises gives no asset.
    EXPECT_FALSE(KZAsset::assetWithURL(NSURL::URLWithString("file:///nonexistent/noextension"), true));
}

// The order of the checks matters. The title is present and is returned without a load, the status
// checks must come before the first missing key, and reading the width then triggers the single
// load. The loaded dictionary replaces the given one, so the title changes from "given" to
// "loaded".
TEST(KZAsset, AccessorsLoadOnceAndReadTheMetadata) {
    auto asset = std::make_shared<ScriptedAsset>(NSURL::URLWithString("file:///m/a.mp4"),
                                                 ValueDictionary{{KZAssetMetadataKeyTitle, "given"}}, "mp4");
    asset->answer = ValueDictionary{{KZAssetMetadataKeyTitle, "loaded"},
                                    {KZAssetMetadataKeyAlbumArtist, "Band"},
                                    {KZAssetMetadataKeyVideoWidth, 640},
                                    {KZAssetMetadataKeyVideoFrameRate, 29.97},
                                    {KZAssetMetadataKeyIsCompilation, true}};
    EXPECT_EQ(asset->title(), "given");  // present: no load
    EXPECT_EQ(asset->loads, 0);
    EXPECT_EQ(asset->statusOfValueForKey(KZAssetMetadataKeyTitle, nullptr), KZAssetValueStatusLoaded);
    // Asking for a status does not start a load, so a missing value stays unknown here.
    EXPECT_EQ(asset->statusOfValueForKey(KZAssetMetadataKeyArtist, nullptr), KZAssetValueStatusUnknown);
    EXPECT_EQ(asset->videoWidth(), 640u);
    // The height is missing even after the load, so the getter gives 0 and does not try again.
    EXPECT_EQ(asset->videoHeight(), 0u);
    EXPECT_EQ(asset->albumArtist(), "Band");
    // The stored 29.97 is cut to the whole number 29, not rounded to 30.
    EXPECT_EQ(asset->videoFrameRate(), 29);
    EXPECT_TRUE(asset->isCompilation());
    EXPECT_EQ(asset->title(), "loaded");
    EXPECT_EQ(asset->loads, 1);
    EXPECT_EQ(asset->containerFileExtension(), "mp4");
    // The artist still has no value, but a finished load answers for every key, so the status is
    // no longer unknown.
    EXPECT_EQ(asset->statusOfValueForKey(KZAssetMetadataKeyArtist, nullptr), KZAssetValueStatusLoaded);
}

// A failure settles the asset just as a success does: the error is kept, the given duration
// survives, and later getters for missing values return their defaults without reading again.
TEST(KZAsset, AFailedLoadIsKeptAndNotRepeated) {
    auto asset = std::make_shared<ScriptedAsset>(NSURL::URLWithString("file:///m/a.mp4"),
                                                 ValueDictionary{{KZAssetMetadataKeyDuration, 12.5}}, std::nullopt);
    asset->error = NSError::errorWithDomain(NSPOSIXErrorDomain, 2, {});
    NSErrorPtr error;
    asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 2);
    // The leftover error shows that the output is written in both outcomes: first with the load
    // error, then cleared for the duration, which has a value of its own.
    NSErrorPtr status = NSError::errorWithDomain("stale", 1, {});
    EXPECT_EQ(asset->statusOfValueForKey(KZAssetMetadataKeyTitle, &status), KZAssetValueStatusFailed);
    EXPECT_EQ(status, asset->error);
    EXPECT_EQ(asset->statusOfValueForKey(KZAssetMetadataKeyDuration, &status), KZAssetValueStatusLoaded);
    EXPECT_FALSE(status);
    EXPECT_DOUBLE_EQ(asset->duration(), 12.5);  // the given metadata stays
    // The title is missing, but the recorded failure prevents a second load, which the count below
    // confirms.
    EXPECT_EQ(asset->title(), "");
    EXPECT_EQ(asset->loads, 1);
}

TEST(KZAsset, ConcurrentLoadsShareOneLoadAndEveryHandlerRuns) {
    auto asset = std::make_shared<ScriptedAsset>(NSURL::URLWithString("file:///m/a.mp4"), std::nullopt, std::nullopt);
    // Holds the first load open, so the status check and the second request are certain to happen
    // while it is under way.
    asset->gate = DispatchSemaphore::create(0);
    asset->answer = ValueDictionary{};
    // A promise throws if it is set twice, so these also guard against a handler being called more
    // than once.
    std::promise<void> first, second;
    asset->loadValuesAsynchronouslyForKeys(std::nullopt, [&] { first.set_value(); });
    // The loading state is visible as soon as the call returns, whether or not the queue has
    // reached the load yet.
    EXPECT_EQ(asset->statusOfValueForKey(KZAssetMetadataKeyTitle, nullptr), KZAssetValueStatusLoading);
    asset->loadValuesAsynchronouslyForKeys(std::vector<std::string>{KZAssetMetadataKeyTitle},
                                           [&] { second.set_value(); });
    // One signal is enough because both requests wait for the same load.
    asset->gate->signal();
    ASSERT_EQ(first.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(second.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(asset->loads, 1);
    EXPECT_FALSE(asset->metadata());  // an empty answer leaves no metadata
    EXPECT_EQ(asset->statusOfValueForKey(KZAssetMetadataKeyTitle, nullptr), KZAssetValueStatusLoaded);
}

// The asset queue is serial, so a getter that waited there for another load would block the queue
// that has to run it. The getter instead queues the load and returns the empty default at once.
TEST(KZAsset, AGetterOnTheAssetQueueStartsALoadWithoutWaitingForIt) {
    auto first = std::make_shared<ScriptedAsset>(NSURL::URLWithString("file:///m/a.mp4"), std::nullopt, std::nullopt);
    auto second = std::make_shared<ScriptedAsset>(NSURL::URLWithString("file:///m/b.mp4"), std::nullopt, std::nullopt);
    second->answer = ValueDictionary{{KZAssetMetadataKeyTitle, "late"}};
    std::promise<std::string> seenOnQueue;
    // Completion handlers run on the asset queue, where the second asset's getter cannot wait.
    first->loadValuesAsynchronouslyForKeys(std::nullopt, [&] { seenOnQueue.set_value(second->title()); });
    auto seen = seenOnQueue.get_future();
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(seen.get(), "");
    std::promise<void> loaded;
    // Joins the load that the getter started, or finds it finished; either way the handler runs
    // once the values are there.
    second->loadValuesAsynchronouslyForKeys(std::nullopt, [&] { loaded.set_value(); });
    ASSERT_EQ(loaded.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(second->title(), "late");
    // The getter's load and the explicit request counted as one.
    EXPECT_EQ(second->loads, 1);
}

TEST(KZAsset, UndefinedKeyAccessAnswersMetadataKeysAndRefusesOthers) {
    auto asset = std::make_shared<ScriptedAsset>(NSURL::URLWithString("file:///m/a.mp4"),
                                                 ValueDictionary{{KZAssetMetadataKeyTitle, "t"}}, std::nullopt);
    asset->answer = ValueDictionary{{KZAssetMetadataKeyTitle, "loaded"}};
    // A known key without a value gives an empty value, not an exception. This first access also
    // performs the load.
    EXPECT_FALSE(asset->valueForUndefinedKey(KZAssetMetadataKeyVideoWidth));
    // The title getter would have returned the given "t" without loading; this path loads first,
    // so the loaded value is seen.
    EXPECT_EQ(asset->valueForUndefinedKey(KZAssetMetadataKeyTitle), Value("loaded"));
    EXPECT_THROW(asset->valueForUndefinedKey("noSuchKey"), std::out_of_range);
    EXPECT_EQ(asset->loads, 1);
}

TEST(KZAsset, TheBaseClassAnswersPipelineZeroAndTheTwentyNineKeys) {
    auto asset = std::make_shared<KZAsset>(NSURL::URLWithString("file:///m/a.mp4"), std::nullopt, std::nullopt);
    auto access = asset->assetContentAccess();
    ASSERT_TRUE(access);
    EXPECT_EQ(access->playbackPipeline(), KZPlaybackPipelineUnknown);
    EXPECT_EQ(access->asset(), asset);
    // The first record is still held, so a new one cannot reuse its address and the comparison is
    // reliable.
    EXPECT_NE(asset->assetContentAccess(), access);  // made afresh
    const auto& keys = KZAsset::allAssetValueKeys();
    // Pins the count and the positions 0, 5, 11 and 28, so inserting or reordering keys shows up
    // here.
    ASSERT_EQ(keys.size(), 29u);
    EXPECT_EQ(keys.front(), "mediaType");
    EXPECT_EQ(keys[5], "albumArtist");
    EXPECT_EQ(keys[11], "duration");
    EXPECT_EQ(keys.back(), "audioSampleFormat");
}

// The sources are tried in order. "x.MP4" gives 1 although the URL's parameter says AVI; an empty
// name and a path without an extension leave the parameter, giving 4; "noext" falls through to the
// URL's "mkv", giving 5. Without a URL the result is 0, even for a name that would have been
// enough.
TEST(KZAsset, ContainerTypeForAnalyticsFromNameURLOrParameter) {
    NSURL http = NSURL::URLWithString("http://127.0.0.1/s?mediaextension=AVI");
    NSURL file = NSURL::URLWithString("file:///m/a.mkv");
    EXPECT_EQ(KZAsset::inferContainerFileTypeFromFileName("x.MP4", &http), 1);
    EXPECT_EQ(KZAsset::inferContainerFileTypeFromFileName("", &http), 4);
    EXPECT_EQ(KZAsset::inferContainerFileTypeFromFileName("noext", &file), 5);
    EXPECT_EQ(KZAsset::inferContainerFileTypeFromFileName("x.mp4", nullptr), 0);
}

TEST(KZMediaPlayerController, UnknownContentErrorCarriesTheURL) {
    NSURL url = NSURL::URLWithString("http://127.0.0.1/x.kd");
    auto error = KZMediaPlayerController::unknownContentErrorForURL(url);
    EXPECT_EQ(error->domain(), "KZMediaPlayerControllerErrorDomain");
    EXPECT_EQ(error->code(), -10000);
    // The URL travels as a value in the error's user info, so whoever receives the error can tell
    // which content was refused.
    EXPECT_EQ(error->userInfo().at(NSURLErrorKey), Value(url));
}

}  // namespace
