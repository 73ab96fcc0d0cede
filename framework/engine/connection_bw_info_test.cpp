// The connection bandwidth information: the fallback and the average of published values,
// detections, calibrations, the preference that forces recalculation, network changes, sinks,
// statistics and aggregation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/connection_bw_info.h"
#include "tests/support/engine/fake_bandwidth_detection.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/fake_net_interfaces.h"
#include "tests/support/engine/fake_network_services.h"

namespace engine_test {
namespace {

// A test offers its fakes on the context first and calls Make afterwards, because the object
// queries its services once, in Init, and would not notice one offered later. Preferences may
// change at any time, since the object reads them again as it works.
class ConnectionBWInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        context = FakeEngine::Make(platform);
    }
    void TearDown() override
    {
        // Standing alone, the object is held by the calibrator it listens to until it leaves.
        if (calibrator && info)
            calibrator->RemoveAutoBWCalibrationSink(Object());
        // Both pointers are cleared so that a test can run TearDown and SetUp by hand in its
        // middle, as the calibration and sink tests do, without the next TearDown touching an
        // object that is gone.
        calibrator = nullptr;
        info = nullptr;
        QZReleaseAndNull(m_pInner);
        context->Release();
        platform->Close();
        platform->Release();
    }

    // Made on the context with what the test offered; the fixture keeps the inner unknown.
    IQZConnectionBWInfo* Make()
    {
        EXPECT_EQ(QZConnectionBWInfo::Create(context, nullptr, m_pInner), QZR_OK);
        void* out = nullptr;
        m_pInner->QueryInterface(IID_IQZConnectionBWInfo, &out);
        info = static_cast<IQZConnectionBWInfo*>(out);
        // The reference from QueryInterface is given back at once; m_pInner keeps the object
        // alive, so info can be used until TearDown.
        info->Release();
        return info;
    }
    // Reaches members that are not on the interface. The cast holds because Make obtains info from
    // a QZConnectionBWInfo.
    QZConnectionBWInfo* Object() const { return static_cast<QZConnectionBWInfo*>(info); }
    void Pref(const std::string& name, const std::string& value) { platform->Preferences()->SetText(name, value); }
    std::string PrefText(const std::string& name) const
    {
        // An unset preference reads as "(none)", which tells it apart from a stored 0 or an empty
        // text.
        const auto& values = platform->Preferences()->m_values;
        auto it = values.find(name);
        return it == values.end() ? "(none)" : std::string(it->second.c_str());
    }
    // The estimate and the answer.
    std::pair<QZRESULT, uint32_t> Estimate(bool bRequireMeasured = false)
    {
        // Starts at 0 because GetConnectionBW leaves the argument alone when it has no estimate;
        // QZR_WOULD_BLOCK then comes back paired with 0.
        uint32_t value = 0;
        const QZRESULT res = info->GetConnectionBW(value, bRequireMeasured);
        return {res, value};
    }

    FakeMediaPlatform* platform = nullptr;
    FakeEngine* context = nullptr;
    // Offered to the context and answering StartAutoBWCalibration with the result.
    FakeCalibrator* OfferCalibrator(QZRESULT startResult = QZR_OK)
    {
        calibrator = new FakeCalibrator(&log);
        calibrator->startResult = startResult;
        context->Offer(IID_IQZAutoBWCalibration, calibrator);
        return calibrator;
    }

    IQZConnectionBWInfo* info = nullptr;
    FakeCalibrator* calibrator = nullptr;
    std::vector<std::string> log;

private:
    IUnknown* m_pInner = nullptr;
};

TEST_F(ConnectionBWInfoTest, FallbackWithoutAnyMeasurement)
{
    Make();
    // Nothing measures: 40000 from no preference, not measured.
    EXPECT_EQ(Estimate(), std::make_pair(QZR_OK, 40000u));
    // This read recalculates nothing. The number is the same, and the request for a measured value
    // alone changes the answer.
    EXPECT_EQ(Estimate(true), std::make_pair(QZR_INCOMPLETE, 40000u));
    EXPECT_EQ(PrefText("ConnectionBandwidth"), "40000");
}

TEST_F(ConnectionBWInfoTest, PublishedValuesAreAveragedOverThree)
{
    auto* manager = new FakePreferredTransportManager(&log);
    context->Offer(IID_IQZPreferredTransportManager, manager);
    Make();
    const uint32_t registryId = platform->Registry()->AddComp("Engine0");
    ASSERT_EQ(Object()->InitializeStatistics(registryId), QZR_OK);
    EXPECT_EQ(Object()->InitializeStatistics(registryId + 100), QZR_INVALID_PARAMETER);
    // The failed call above had already deleted the working statistic, so the update fails and the
    // statistic has to be initialised once more.
    EXPECT_EQ(Object()->UpdateStatistics(), QZR_FAIL);
    ASSERT_EQ(Object()->InitializeStatistics(registryId), QZR_OK);

    const uint32_t values[] = {100000, 200000, 300000, 400000};
    // The third estimate is (100000 + 200000 + 300000) / 3 = 200000. The fourth leaves out the
    // first value: (200000 + 300000 + 400000) / 3 = 300000.
    const uint32_t estimates[] = {100000, 150000, 200000, 300000};
    for (int i = 0; i < 4; ++i) {
        manager->value = values[i];
        manager->hasValue = true;
        // A changed "Bandwidth" preference makes the next read recalculate.
        Pref("Bandwidth", std::to_string(i + 1));
        EXPECT_EQ(Estimate(true), std::make_pair(QZR_OK, estimates[i]));
        int32_t statistic = 0;
        ASSERT_EQ(platform->Registry()->GetIntByName("Engine0.EstimatedBandwidth", statistic), QZR_OK);
        EXPECT_EQ(static_cast<uint32_t>(statistic), estimates[i]);
        EXPECT_EQ(PrefText("ConnectionBandwidth"), std::to_string(estimates[i]));
    }
    // Without a change nothing is recalculated.
    manager->value = 999999;
    EXPECT_EQ(Estimate(), std::make_pair(QZR_OK, 300000u));
}

TEST_F(ConnectionBWInfoTest, DetectionResultsTimeOutsAndDisabledDetection)
{
    Make();
    auto* detection = new FakeAutoBWDetection;
    detection->AddRef();
    auto* transport = new FakePreferredTransport;
    transport->AddRef();
    EXPECT_EQ(info->AddABDInfo(nullptr, transport), QZR_INVALID_PARAMETER);
    ASSERT_EQ(info->AddABDInfo(detection, transport), QZR_OK);
    EXPECT_EQ(detection->enabled, std::vector<bool>{true});
    ASSERT_EQ(detection->sinks.All().size(), 1u);
    // While the detection runs only the fallback is published.
    EXPECT_EQ(Estimate(true), std::make_pair(QZR_INCOMPLETE, 40000u));

    // A time-out keeps the sink and changes nothing.
    detection->Finish(QZR_TIMEOUT, 500);
    EXPECT_EQ(detection->sinks.All().size(), 1u);
    EXPECT_TRUE(Object()->IsDetectionRunning());
    EXPECT_EQ(Estimate(true), std::make_pair(QZR_INCOMPLETE, 40000u));

    // A result goes to the host's transport and the median, and is published (averaged with
    // the fallback); the detection is done.
    detection->Finish(QZR_OK, 500);
    EXPECT_TRUE(detection->sinks.All().empty());
    EXPECT_EQ(transport->value, 500000u);
    // The time-out published nothing, so the average covers two values: (40000 + 500000) / 2 =
    // 270000. The newest one was measured, which is why the answer is QZR_OK.
    EXPECT_EQ(Estimate(true), std::make_pair(QZR_OK, 270000u));
    EXPECT_EQ(info->RemoveABDInfo(detection), QZR_OK);
    // The finished detection had lost its sink but not its transport entry. The first removal took
    // that entry, so the second finds nothing.
    EXPECT_EQ(info->RemoveABDInfo(detection), QZR_ELEMENT_NOT_FOUND);

    // Detection switched off by preference: told so, not listed.
    Pref("AutoBWDetection", "0");
    ASSERT_EQ(info->AddABDInfo(detection, nullptr), QZR_OK);
    EXPECT_EQ(detection->enabled, (std::vector<bool>{true, false}));
    EXPECT_TRUE(detection->sinks.All().empty());
    EXPECT_EQ(info->RemoveABDInfo(detection), QZR_ELEMENT_NOT_FOUND);
    transport->Release();
    detection->Release();
}

TEST_F(ConnectionBWInfoTest, CalibrationWaitsSucceedsOrFailsForGood)
{
    // startResult is the calibrator's answer to the start, and doneStatus with ulKilobits is what
    // it reports later. The last three fields are what the object must show afterwards.
    struct Case {
        const char* pszName;
        QZRESULT startResult;
        QZRESULT doneStatus;
        uint32_t ulKilobits;
        uint32_t ulEstimate;
        QZRESULT estimateResult;
        uint32_t ulState;
    } cases[] = {
        {"measured", QZR_WOULD_BLOCK, QZR_OK, 300, 300000, QZR_OK, QZConnectionBWInfo::kCalibrationIdle},
        {"failed measurement", QZR_OK, QZR_FAIL, 300, 56000, QZR_INCOMPLETE, QZConnectionBWInfo::kCalibrationFailed},
        {"cannot start", QZR_FAIL, QZR_OK, 0, 56000, QZR_INCOMPLETE, QZConnectionBWInfo::kCalibrationFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // State, calibrated value and average live in the object, so a case must start with a new
        // one or it would inherit the results of the case before.
        TearDown();
        SetUp();
        log.clear();
        Pref("Bandwidth", "56000");
        OfferCalibrator(c.startResult);
        auto* manager = new FakePreferredTransportManager(&log);
        context->Offer(IID_IQZPreferredTransportManager, manager);
        Make();
        const auto first = Estimate(true);
        // A calibration that cannot start leaves nothing to wait for, so the first read already
        // publishes the preference of 56000 as an unmeasured value.
        if (c.startResult == QZR_FAIL) {
            EXPECT_EQ(first, std::make_pair(QZR_INCOMPLETE, 56000u));
        } else {
            // Waiting for the measurement.
            EXPECT_EQ(first, std::make_pair(QZR_WOULD_BLOCK, 0u));
            EXPECT_EQ(Object()->GetCalibrationState(), QZConnectionBWInfo::kCalibrationRunning);
            calibrator->Finish(c.doneStatus, c.ulKilobits);
        }
        // A good result of 300 kilobits becomes 300000. A failed one is ignored whatever its
        // number, and the preference of 56000 is published instead.
        EXPECT_EQ(Estimate(true), std::make_pair(c.estimateResult, c.ulEstimate));
        EXPECT_EQ(Object()->GetCalibrationState(), c.ulState);
        // Not started again, neither after success nor after failure.
        Pref("Bandwidth", "56001");
        // The changed preference forces a recalculation. After success the manager already holds
        // 300000 and is asked before the calibrator; after failure the failed state blocks another
        // start.
        Estimate();
        int starts = 0;
        for (const std::string& entry : log)
            starts += entry == "calibrator.Start" ? 1 : 0;
        EXPECT_EQ(starts, 1);
        // The manager gets a value just in the case where the calibration both started and
        // succeeded.
        EXPECT_EQ(manager->hasValue, c.doneStatus == QZR_OK && c.startResult != QZR_FAIL);
    }
}

TEST_F(ConnectionBWInfoTest, ChangedBandwidthPreferenceDropsTheCalibratedValue)
{
    OfferCalibrator();
    Make();
    Estimate();
    calibrator->Finish(QZR_OK, 300);
    EXPECT_EQ(Object()->GetCalibratedValue(), 300000);
    EXPECT_EQ(Estimate(), std::make_pair(QZR_OK, 300000u));
    Pref("Bandwidth", "80000");
    // No transport manager is offered here, so the recalculation reaches the calibrator again and
    // starts it. Until that ends, the earlier estimate of 300000 is still the answer, although the
    // calibrated value behind it is gone.
    EXPECT_EQ(Estimate(), std::make_pair(QZR_OK, 300000u));
    EXPECT_EQ(Object()->GetCalibratedValue(), 0);
    EXPECT_EQ(Object()->GetCalibrationState(), QZConnectionBWInfo::kCalibrationRunning);
}

TEST_F(ConnectionBWInfoTest, UpshiftValueOfTheBandwidthManager)
{
    auto* bandwidthManager = new RecordingBandwidthManager;
    bandwidthManager->upshiftResult = QZR_OK;
    bandwidthManager->upshift = 700000;
    context->Offer(IID_IQZBandwidthManager, bandwidthManager);
    Make();
    EXPECT_EQ(Estimate(true), std::make_pair(QZR_OK, 700000u));

    // A manager that cannot answer is never asked again.
    bandwidthManager->upshiftResult = QZR_NOTIMPL;
    Pref("Bandwidth", "1");
    Estimate();
    bandwidthManager->upshiftResult = QZR_OK;
    bandwidthManager->upshift = 100;
    Pref("Bandwidth", "2");
    // The object let go of the manager at QZR_NOTIMPL, so the new 100 is not seen. Each
    // recalculation reads 700000 back from "ConnectionBandwidth", and averaging equal values
    // leaves it at 700000.
    EXPECT_EQ(Estimate(), std::make_pair(QZR_OK, 700000u));
}

TEST_F(ConnectionBWInfoTest, NetworkChangeDropsTheEstimateMedianAndAverage)
{
    auto* interfaces = new FakeNetInterfaces;
    context->Offer(IID_IQZNetInterfaces, interfaces);
    Make();
    // Init has registered for network changes; without that entry the announcement below would
    // reach nobody.
    ASSERT_EQ(interfaces->sinks.All().size(), 1u);
    auto* detection = new FakeAutoBWDetection;
    detection->AddRef();
    info->AddABDInfo(detection, nullptr);
    detection->Finish(QZR_OK, 900);
    EXPECT_EQ(Estimate(), std::make_pair(QZR_OK, 900000u));

    interfaces->AnnounceChange();
    EXPECT_EQ(PrefText("ConnectionBandwidth"), "0");
    // Median and average start again: the next result stands alone.
    info->AddABDInfo(detection, nullptr);
    detection->Finish(QZR_OK, 100);
    // Had the average kept the earlier 900000, the answer would be (900000 + 100000) / 2 = 500000.
    EXPECT_EQ(Estimate(), std::make_pair(QZR_OK, 100000u));
    info->RemoveABDInfo(detection);
    detection->Release();
}

TEST_F(ConnectionBWInfoTest, SinksAreToldHeldAndReleased)
{
    auto* manager = new FakePreferredTransportManager(&log);
    context->Offer(IID_IQZPreferredTransportManager, manager);
    Make();
    auto* first = new RecordingConnectionBWSink;
    auto* second = new RecordingConnectionBWSink;
    auto* third = new RecordingConnectionBWSink;
    for (RecordingConnectionBWSink* sink : {first, second, third})
        sink->AddRef();
    EXPECT_EQ(info->AddSink(nullptr), QZR_INVALID_PARAMETER);
    ASSERT_EQ(info->AddSink(first), QZR_OK);
    ASSERT_EQ(info->AddSink(first), QZR_OK);
    ASSERT_EQ(info->AddSink(second), QZR_OK);
    ASSERT_EQ(info->AddSink(third), QZR_OK);
    // One reference is the test's own and one is the list's; the second AddSink of the same sink
    // added neither an entry nor a reference.
    EXPECT_EQ(first->m_lRefCount.load(), 2);

    // The first takes itself off and the second off during the notice: the third is told.
    first->onTold = [&] {
        info->RemoveSink(first);
        // At this moment second is the position TellSinks has saved as its next stop, so its
        // removal has to move the dispatch on to third.
        info->RemoveSink(second);
    };
    manager->value = 64000;
    manager->hasValue = true;
    Estimate();
    EXPECT_EQ(first->told, std::vector<uint32_t>{64000});
    EXPECT_TRUE(second->told.empty());
    EXPECT_EQ(third->told, std::vector<uint32_t>{64000});
    EXPECT_EQ(first->m_lRefCount.load(), 1);
    EXPECT_EQ(second->m_lRefCount.load(), 1);
    // A sink that is no longer listed is refused, unlike a repeated add, which succeeds.
    EXPECT_EQ(info->RemoveSink(first), QZR_INVALID_PARAMETER);

    // Destruction releases the sinks still listed.
    EXPECT_EQ(third->m_lRefCount.load(), 2);
    // Run by hand to destroy the object while third is still listed. The SetUp that follows gives
    // the fixture's own TearDown a new platform and context to take apart.
    TearDown();
    EXPECT_EQ(third->m_lRefCount.load(), 1);
    SetUp();
    for (RecordingConnectionBWSink* sink : {first, second, third})
        sink->Release();
}

TEST_F(ConnectionBWInfoTest, AggregatedFacesBelongToTheOuterObject)
{
    auto* outer = FakeEngine::Make(platform);
    IUnknown* inner = nullptr;
    ASSERT_EQ(QZConnectionBWInfo::Create(context, outer, inner), QZR_OK);
    void* out = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IQZConnectionBWInfo, &out), QZR_OK);
    // An interface fetched through the inner unknown counts on the outer object: its references go
    // from 1 to 2 here and back to 1 with the release.
    EXPECT_EQ(outer->m_lRefCount.load(), 2);
    static_cast<IQZConnectionBWInfo*>(out)->Release();
    EXPECT_EQ(outer->m_lRefCount.load(), 1);
    EXPECT_EQ(inner->QueryInterface(IID_IQZAutoBWCalibrationAdviseSink, &out), QZR_NOINTERFACE);
    EXPECT_EQ(inner->QueryInterface(IID_IQZStatistics, nullptr), QZR_POINTER);
    inner->Release();
    IUnknown* none = nullptr;
    // The null context is refused in Init, after aggregation has been set up, so this also covers
    // the path that releases the inner unknown and leaves the result null.
    EXPECT_EQ(QZConnectionBWInfo::Create(nullptr, nullptr, none), QZR_INVALID_PARAMETER);
    EXPECT_EQ(none, nullptr);
    outer->Release();
}

} // namespace
} // namespace engine_test
