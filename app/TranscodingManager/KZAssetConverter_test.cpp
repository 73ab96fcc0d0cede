/*
 * Checks the converter's status, progress and notification rules, then the manager's choice,
 * holding and cancelling of converters. A probe subclass opens the protected update methods, so
 * most state changes are made directly and no media is converted. Blocks of direct updates run
 * before the call returns, whereas notifications and started conversions are asynchronous, so
 * those tests mark the main thread and run its loop before they look at results.
 */
#include "app/TranscodingManager/KZAssetConverter.h"

#include <gtest/gtest.h>

#include <atomic>

#include "app/Categories/NSError+KZ.h"
#include "app/TranscodingManager/KZAVAssetExportSessionConverter.h"
#include "app/TranscodingManager/KZAssetConversionManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

// The using declarations make the protected update methods public for the tests. Cancelling only
// counts the call and leaves the status alone, so a cancelled probe does not complete and the
// manager goes on holding it.
class ConverterRulesProbe : public KZAssetConverter {
public:
    using KZAssetConverter::KZAssetConverter;
    using KZAssetConverter::updateEstimatedOutputFileSize;
    using KZAssetConverter::updateOutputParameters;
    using KZAssetConverter::updateProgress;
    using KZAssetConverter::updateStatus;
    void cancelConversion() override { ++cancels; }
    std::atomic<int> cancels{0};
};

// Returns a shared_ptr because the update methods hand the converter to blocks through shared
// ownership. The paths are mere values here, since nothing opens them.
std::shared_ptr<ConverterRulesProbe> converterRulesProbe(KZAssetConverterPurpose purpose = 0) {
    return std::make_shared<ConverterRulesProbe>(purpose, NSURL::fileURLWithPath("/in.mov"), true, true,
                                                 NSURL::fileURLWithPath("/out.mp4"), 1);
}

// Counts the converter notifications of one converter posted on the main queue.
struct ConverterNotificationCount {
    // Registers for both names with the converter as object, so notifications of other converters
    // are not counted. Names are appended in delivery order, which lets a test compare the
    // sequence as well as the number.
    explicit ConverterNotificationCount(const KZAssetConverterPtr& converter) {
        for (const char* name : {KZAssetConverterStatusDidChangeNotification, KZAssetConverterProgressDidChangeNotification})
            NSNotificationCenter::defaultCenter().addObserver(this, name, Value(converter), [this](const NSNotification& n) {
                names.push_back(n.name);
            });
    }
    // The observer blocks capture this object, so they have to be gone before it is.
    ~ConverterNotificationCount() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    std::vector<std::string> names;
};

// Gives up after two seconds without reporting it; the expectations that follow then show what was
// not delivered.
void drainConverterMainQueue() {
    runMainRunLoopUntil([] { return !DispatchQueue::mainQueueHasWork(); }, std::chrono::seconds(2));
}

// Each case drives one converter through its steps in order, so a row depends on the rows before
// it. The block runs inside updateStatus, which is why calls can be checked straight after without
// waiting.
TEST(KZAssetConverterRules, StatusMovesForwardAndFinalStatusesTakeTheirDefaultErrors) {
    DispatchQueue::markMainThread();
    // A row reads: status asked for, whether an error with code 17 goes with it, then the expected
    // status, error code and block call.
    struct Step {
        KZAssetConverterStatus request;
        bool withError;
        KZAssetConverterStatus status;
        long errorCode;  // 0: none
        bool blockCalled;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In "completed stays" the first row reaches 3; the requests for 4 and 5 then leave status 3,
    // call no block and store no error, not even the 17 sent with the last one. In the case with
    // its own error, 17 is kept in place of the default -1.
    const std::vector<Case> cases = {
        {"to failure without an error", {{1, false, 1, 0, true}, {2, false, 2, 0, true}, {4, false, 4, -1, true}}},
        {"to cancel without an error", {{5, false, 5, -5, true}}},
        {"to failure with its own error", {{4, true, 4, 17, true}}},
        {"completed stays", {{3, false, 3, 0, true}, {4, false, 3, 0, false}, {5, true, 3, 0, false}}},
        {"same status again", {{2, false, 2, 0, true}, {2, false, 2, 0, false}}},
    };
    for (const auto& c : cases) {
        auto converter = converterRulesProbe();
        for (const auto& step : c.steps) {
            int calls = 0;
            converter->updateStatus(step.request, step.withError ? NSError::errorWithDomain("own", 17) : nullptr,
                                    [&](const KZAssetConverterPtr&) { ++calls; });
            EXPECT_EQ(converter->status(), step.status) << c.name;
            EXPECT_EQ(calls, step.blockCalled ? 1 : 0) << c.name;
            if (step.errorCode == 0) {
                // Also proves that an error passed with an ignored request is not stored.
                EXPECT_FALSE(converter->error()) << c.name;
            } else {
                ASSERT_TRUE(converter->error()) << c.name;
                EXPECT_EQ(converter->error()->code(), step.errorCode) << c.name;
            }
        }
    }
    // The table compares codes only, so the domain and the texts of the default errors are checked
    // here. The null blocks show that a change can be made without a listener.
    auto failed = converterRulesProbe();
    failed->updateStatus(4, nullptr, nullptr);
    EXPECT_EQ(failed->error()->domain(), KZErrorDomain);
    EXPECT_EQ(failed->error()->localizedDescription(), "Asset conversion failed");
    auto cancelled = converterRulesProbe();
    cancelled->updateStatus(5, nullptr, nullptr);
    EXPECT_EQ(cancelled->error()->localizedDescription(), "Asset conversion canceled");
}

TEST(KZAssetConverterRules, ProgressOnlyRisesWithinZeroToOne) {
    auto converter = converterRulesProbe();
    int calls = 0;
    auto count = [&](const KZAssetConverterPtr&) { ++calls; };
    // Each entry is the value reported, the progress stored afterwards and the number of block
    // calls so far. 0.3 after 0.4 changes nothing, 1.2 is cut to 1.0 and counts as the second
    // call, and a repeated 1.0 adds none.
    const std::vector<std::tuple<float, float, int>> steps = {{0.4f, 0.4f, 1}, {0.3f, 0.4f, 1}, {1.2f, 1.0f, 2}, {1.0f, 1.0f, 2}};
    for (auto [value, stored, callsSoFar] : steps) {
        converter->updateProgress(value, count);
        EXPECT_FLOAT_EQ(converter->progress(), stored) << value;
        EXPECT_EQ(calls, callsSoFar) << value;
    }
    // The larger of -0.5 and the initial 0 is 0, which equals the stored progress, so this counts
    // as no change.
    auto negative = converterRulesProbe();
    negative->updateProgress(-0.5f, count);
    EXPECT_FLOAT_EQ(negative->progress(), 0.0f);
}

// The same two updates go to a converter that does not broadcast and to one that does.
TEST(KZAssetConverterRules, NotificationsOnlyWhileBroadcastingAndBlocksAlways) {
    DispatchQueue::markMainThread();
    auto quiet = converterRulesProbe();
    ConverterNotificationCount quietCount(quiet);
    int blocks = 0;
    quiet->updateStatus(2, nullptr, [&](const KZAssetConverterPtr&) { ++blocks; });
    quiet->updateProgress(0.5f, [&](const KZAssetConverterPtr&) { ++blocks; });
    // Without draining first, the empty list would prove nothing, because a notification might
    // still be waiting in the queue.
    drainConverterMainQueue();
    EXPECT_EQ(blocks, 2);
    EXPECT_TRUE(quietCount.names.empty());

    auto loud = converterRulesProbe();
    loud->setBroadcastsNotifications(true);
    ConverterNotificationCount loudCount(loud);
    loud->updateStatus(2, nullptr, nullptr);
    loud->updateProgress(0.5f, nullptr);
    // A fall from 0.5 to 0.2 is ignored, so the expected list holds one progress notification and
    // not two.
    loud->updateProgress(0.2f, nullptr);
    drainConverterMainQueue();
    EXPECT_EQ(loudCount.names, (std::vector<std::string>{KZAssetConverterStatusDidChangeNotification,
                                                         KZAssetConverterProgressDidChangeNotification}));
}

TEST(KZAssetConverterRules, DefaultsAndSettings) {
    auto converter = converterRulesProbe(1);
    EXPECT_EQ(converter->purpose(), 1u);
    EXPECT_EQ(converter->status(), KZAssetConverterStatusUnknown);
    EXPECT_FLOAT_EQ(converter->progress(), 0.0f);
    EXPECT_TRUE(converter->outputParameters().empty());
    EXPECT_DOUBLE_EQ(converter->progressUpdateInterval(), 1.0);
    EXPECT_FALSE(converter->broadcastsNotifications());
    // 0.01 is raised to the minimum of 0.1, while 0.25 lies above it and is stored unchanged.
    converter->setProgressUpdateInterval(0.01);
    EXPECT_DOUBLE_EQ(converter->progressUpdateInterval(), 0.1);
    converter->setProgressUpdateInterval(0.25);
    EXPECT_DOUBLE_EQ(converter->progressUpdateInterval(), 0.25);
    converter->updateEstimatedOutputFileSize(10, 3);
    EXPECT_EQ(converter->estimatedOutputFileSize(), 10u);
    EXPECT_EQ(converter->estimatedMissingDiskSpace(), 3u);
}

TEST(KZAssetConverterRules, TheAbstractConverterFailsWithNotImplemented) {
    DispatchQueue::markMainThread();
    auto converter = std::make_shared<KZAssetConverter>(0, NSURL::fileURLWithPath("/in.mov"), true, true,
                                                        NSURL::fileURLWithPath("/out.mp4"), 1);
    // Atomic because the completion block runs on a global queue while the main thread polls the
    // count.
    std::atomic<int> completions{0};
    KZAssetConversionBlocks blocks;
    blocks.completion = [&](const KZAssetConverterPtr&) { ++completions; };
    converter->startConversion(std::move(blocks));
    // The status and error are stored before the completion block is called, so they can be read
    // as soon as the count is 1.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return completions.load() == 1; }));
    EXPECT_EQ(converter->status(), KZAssetConverterStatusFailed);
    EXPECT_EQ(converter->error()->code(), -2);
    EXPECT_EQ(converter->error()->localizedDescription(),
              "Not implemented: startConversionWithPreparationBlock:statusChangeBlock:progressChangeBlock:"
              "postprocessingBlock:completionBlock:");
}

TEST(KZAssetConversionManagerTest, ExtraParametersCarryThePresets) {
    const std::vector<std::string> presets = {"a", "b"};
    auto extra = KZAssetConversionManager::extraParametersFromAVExportPresets(&presets);
    EXPECT_EQ(KZAssetConversionManager::AVExportPresetsFromExtraParameters(&extra), presets);
    // A null list still writes the key, with an empty array as its value.
    auto empty = KZAssetConversionManager::extraParametersFromAVExportPresets(nullptr);
    EXPECT_EQ(empty.at(KZAssetConversionExtraParameterExportPresetsAV), Value(ValueArray{}));
    // A single string under the key is not taken as a list of one preset; it reads as no presets,
    // like a null dictionary.
    const ValueDictionary text = {{KZAssetConversionExtraParameterExportPresetsAV, Value("a")}};
    EXPECT_TRUE(KZAssetConversionManager::AVExportPresetsFromExtraParameters(&text).empty());
    EXPECT_TRUE(KZAssetConversionManager::AVExportPresetsFromExtraParameters(nullptr).empty());
}

TEST(KZAssetConversionManagerTest, FactoryMakesExportConvertersForTheTwoPurposesOnly) {
    const std::vector<std::string> presets = {"AVAssetExportPresetLowQuality"};
    auto extra = KZAssetConversionManager::extraParametersFromAVExportPresets(&presets);
    // Neither path exists, which shows that making a converter does not require the source to be
    // there.
    const NSURL source = NSURL::fileURLWithPath("/nonexistent/in.mov");
    const NSURL output = NSURL::fileURLWithPath("/nonexistent/out.mov");
    for (KZAssetConverterPurpose purpose : {0u, 1u}) {
        // The factory returns the base type; the cast checks the concrete class and gives null for
        // another one or for no converter.
        auto converter = std::dynamic_pointer_cast<KZAVAssetExportSessionConverter>(
            KZAssetConversionManager::assetConverterForPurpose(purpose, source, true, false, output, 2, extra));
        ASSERT_TRUE(converter) << purpose;
        EXPECT_EQ(converter->exportPresets(), presets);
        EXPECT_EQ(converter->maxDuration(), 0);
        EXPECT_EQ(converter->maxFileSize(), 0);
        EXPECT_TRUE(converter->optimizeForNetworkUse());
        EXPECT_FALSE(converter->includeAudio());
    }
    // Purpose 2 gets no converter even with container type 2, which worked above, and purpose 0
    // gets none with container type 4.
    EXPECT_FALSE(KZAssetConversionManager::assetConverterForPurpose(2, source, true, true, output, 2, extra));
    EXPECT_FALSE(KZAssetConversionManager::assetConverterForPurpose(0, source, true, true, output, 4, extra));
    EXPECT_FALSE(KZAssetConversionManager::canConvertForPurpose(2, 2));
}

// One converter passes through the manager's start and is released when it completes; the two
// others stay held and are the targets of the cancels.
TEST(KZAssetConversionManagerTest, HoldsConvertersUntilTheirCompletionAndCancelsByPurpose) {
    DispatchQueue::markMainThread();
    KZAssetConversionManager manager;
    auto hub = converterRulesProbe(0);
    auto cast = converterRulesProbe(1);
    auto otherCast = converterRulesProbe(1);
    std::atomic<int> completions{0};
    for (const auto& converter : {hub, cast, otherCast}) {
        KZAssetConversionBlocks blocks;
        blocks.completion = [&](const KZAssetConverterPtr&) { ++completions; };
        // The probe's own start is the base's, which fails at once: only the first is started.
        if (converter == hub) {
            manager.startConversionWithConverter(converter, std::move(blocks));
        } else {
            // Put straight into the root, the converter counts as held without running, so it
            // cannot complete and vanish during the test.
            manager.converters()->addObject(converter);
        }
    }
    ASSERT_TRUE(runMainRunLoopUntil([&] { return completions.load() == 1; }));
    // A separate wait is needed because the manager lets go only after the completion block
    // returns, a moment after the count became 1.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return manager.converters()->objectCount() == 2; }));
    manager.cancelAllConvertersWithPurpose(1);
    EXPECT_EQ(cast->cancels.load(), 1);
    EXPECT_EQ(otherCast->cancels.load(), 1);
    // The hub converter is no longer held and has another purpose, so it gets no cancel.
    EXPECT_EQ(hub->cancels.load(), 0);
    std::vector<std::size_t> seen;
    manager.enumerateConvertersUsingBlock([&](std::size_t index, const KZAssetConverterPtr&) {
        seen.push_back(index);
        // Answering false ends the enumeration after the first converter, hence the single index 0
        // although two are held.
        return false;
    });
    EXPECT_EQ(seen, (std::vector<std::size_t>{0}));
    manager.cancelAllConverters();
    // The second cancel reaches the same probe, since the first one did not end its conversion.
    EXPECT_EQ(cast->cancels.load(), 2);
}

}  // namespace
