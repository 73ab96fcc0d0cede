/*
 * Runs the converter through scripted passes, with "Synchronous" set wherever it is opened, and
 * compares what its output, response and progress sink were told with the expected lines. A test
 * opens the converter, gives the driver a script and calls Drive. The script then feeds headers
 * and packets through the converter, and the receivers write what reaches them to one shared
 * trace. Scripts and event hooks must be in place before Drive, because the pass is over when it
 * returns and the checks read the trace at once, without waiting. One driver object serves all the
 * passes of a test, so its counters add up across them.
 */
#include "framework/pipeline/data_type_converter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/pipeline/data_type_converter_test_fakes.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "tests/support/plugin_info_stand_in.h"

namespace {

using namespace converter_test;
using pipeline_test::NumberOf;
using pipeline_test::TextOf;

// No check looks at this value; what matters is only that Open is given a handler GUID at all.
const GUID kSomeHandler = {0x1A2B3C4D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

// A caller's stage: a source handler that is also a plug-in and notes the context it is given.
class NotingStage final : public IQZSourceHandler, public IQZPlugin {
public:
    virtual ~NotingStage() { QZReleaseAndNull(m_pContext); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The IUnknown entry names one base because the class reaches IUnknown by more than one
        // path and a direct conversion would be ambiguous.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceHandler), QZ_QI_ENTRY(IQZSourceHandler),
                                      QZ_QI_ENTRY(IQZSourceInput), QZ_QI_ENTRY(IQZPlugin)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnFileHeader(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT OnStreamHeader(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT OnStreamDone(QZRESULT, uint16_t) override { return QZR_OK; }
    QZRESULT OnPacket(QZRESULT, IQZPacket*) override { return QZR_OK; }
    QZRESULT OnTermination(QZRESULT) override { return QZR_OK; }
    QZRESULT InitSourceHandler(IQZSourceInput*, IQZValues*) override { return QZR_OK; }
    QZRESULT Close() override { return QZR_OK; }
    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown* pContext) override
    {
        QZReleaseAndNull(m_pContext);
        // The stage holds its own reference until the next InitPlugin or its destruction, so a
        // test can still compare the pointer after the pass has ended.
        m_pContext = QZHeld(pContext);
        return QZR_OK;
    }
    IUnknown* m_pContext = nullptr;
};

class ConverterTest : public ::testing::Test {
protected:
    // The objects start without a reference, so the fixture takes one on each and gives it back in
    // TearDown.
    void SetUp() override
    {
        m_pDriver->AddRef();
        m_pConverter->AddRef();
        m_pOutput->AddRef();
        m_pResponse->AddRef();
        m_pValues->AddRef();
    }
    void TearDown() override
    {
        // Close comes first so that the converter lets go of what it holds from Open. The zero
        // counts then show that no pass left a reference behind on the converter or the driver.
        // The driver goes after the converter, which keeps only a plain pointer to it between
        // passes.
        m_pConverter->Close();
        EXPECT_EQ(m_pConverter->Release(), 0u);
        m_pOutput->Release();
        m_pResponse->Release();
        EXPECT_EQ(m_pDriver->Release(), 0u);
        m_pValues->Release();
    }

    IQZValues* Options(std::initializer_list<std::pair<const char*, uint32_t>> numbers)
    {
        IQZValues* options = pipeline_test::NewValues(m_pValues);
        for (const auto& [name, value] : numbers)
            options->SetPropertyULONG32(name, value);
        return options;
    }
    // Passes at most one handler GUID: a nonzero ulGuids points at the single kSomeHandler, so a
    // count above 1 would let the converter read beyond it.
    QZRESULT Open(std::initializer_list<std::pair<const char*, uint32_t>> numbers, uint32_t ulGuids = 0,
                  uint32_t ulStages = 0, IQZSourceHandler** ppStages = nullptr)
    {
        IQZValues* options = Options(numbers);
        QZRESULT res = m_pConverter->Open(nullptr, ulGuids, ulGuids ? &kSomeHandler : nullptr, ulStages, ppStages,
                                          options, m_pResponse, m_pOutput);
        // The caller's reference is dropped before any Drive, so a later pass depends on what the
        // converter itself kept of the options.
        options->Release();
        return res;
    }
    std::vector<std::string> Progress()
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_trace.Lines()) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: "progress 25" is kept and "sink 25" is not.
            if (line.rfind("progress", 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    // Declaration order matters: the output and the response bind a reference to the trace, and
    // the converter's initialiser reads m_pDriver, so both must come before their users.
    Trace m_trace;
    ScriptedDriver* m_pDriver = new ScriptedDriver;
    ScriptedConverter* m_pConverter = new ScriptedConverter(m_pDriver);
    TraceOutput* m_pOutput = new TraceOutput(m_trace);
    TraceResponse* m_pResponse = new TraceResponse(m_trace);
    pipeline_test::TestContext* m_pValues = new pipeline_test::TestContext;
};

TEST_F(ConverterTest, EveryCallBeforeOpenIsRefusedAndCloseIsHarmless)
{
    EXPECT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(m_pConverter->Stop(), QZR_UNEXPECTED);
    EXPECT_EQ(m_pConverter->Pause(), QZR_UNEXPECTED);
    EXPECT_EQ(m_pConverter->Resume(), QZR_UNEXPECTED);
    // TearDown relies on this too, since it closes the converter whether or not the test opened
    // it.
    EXPECT_EQ(m_pConverter->Close(), QZR_OK);
    EXPECT_EQ(m_pConverter->m_created, 0);
}

TEST_F(ConverterTest, ASynchronousDriveIsOneWholePassWithADriverMadeAndClosedInsideIt)
{
    ASSERT_EQ(Open({{"Synchronous", 1}}), QZR_OK);
    EXPECT_EQ(m_pConverter->GetState(), CDataTypeConverter::kReady);
    m_pResponse->AddRef();
    // The response object also serves as the progress sink, so a percentage appears twice in the
    // trace, as "sink 25" and then "progress 25".
    m_pConverter->AddSink(SINK_TYPE_PROGRESS, m_pResponse);
    m_pResponse->Release();
    m_pDriver->m_script = [](ScriptedDriver& driver) {
        driver.Sink()->OnFileHeader(QZR_OK, nullptr);
        driver.SendStreamHeader(10000);
        driver.SendPacket(2500);
        driver.Sink()->OnStreamDone(QZR_OK, 0);
        return QZR_OK;
    };
    EXPECT_EQ(m_pConverter->Drive("file:///a/b.wmv", nullptr), QZR_OK);
    // The script never sends a termination or 100 percent; the converter adds both once the script
    // has returned QZR_OK. The packet is delivered before its percentage is reported (2500 of
    // 10000 gives 25), and the output hears of the end before the response does.
    EXPECT_EQ(m_trace.Lines(),
              (std::vector<std::string>{"sink start 0", "file", "stream 10000", "sink 0", "progress 0", "packet 2500",
                                        "sink 25", "progress 25", "done 0", "sink 100", "progress 100",
                                        "sink complete", "term 00000000", "terminate 00000000"}));
    EXPECT_EQ(m_pDriver->Drives(), (std::vector<std::string>{"file:///a/b.wmv -> <null>"}));
    EXPECT_EQ(m_pDriver->m_ulOwnsContext, 1u);
    // The cast goes through IQZPlugin because the converter has several IUnknown bases at
    // different addresses, and the comparison needs the very one handed to the driver.
    EXPECT_EQ(m_pDriver->m_pClientContextSeen, static_cast<IUnknown*>(static_cast<IQZPlugin*>(m_pConverter)));
    // Only Close(1) is counted; the Close(0) that the fake's Init makes is not.
    EXPECT_EQ(m_pDriver->m_fullCloses, 1);
    EXPECT_EQ(m_pConverter->GetState(), CDataTypeConverter::kReady);

    // The next pass makes a driver of its own.
    EXPECT_EQ(m_pConverter->Drive("file:///a/c.wmv", nullptr), QZR_OK);
    // The fake factory hands out the same object again with a new reference, so this counter, not
    // the pointer, shows that a driver was asked for twice.
    EXPECT_EQ(m_pConverter->m_created, 2);
    EXPECT_EQ(m_pDriver->m_fullCloses, 2);
}

TEST_F(ConverterTest, ProgressFollowsTheLongestDurationAndIsCompletedOnSuccess)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> durations;
        std::vector<uint32_t> packets;
        std::vector<std::string> progress;
    };
    // A percentage is time * 100 / duration, rounded down, and is reported only when it rises:
    // 2400 after 2500 would be 24 and is dropped. Each stream header reports 0, hence two zeros
    // for two streams, and 5000 is measured against 10000, not 4000. 50000000 * 100 does not fit
    // in 32 bits, yet 83 must come out. 1500 of 1000 is capped at 100, which success does not
    // repeat. A pass that never rose above 0 gets no closing 100.
    const std::vector<Case> cases = {
        {"no duration", {0}, {2500}, {"progress 0"}},
        {"quarter, then earlier", {10000}, {2500, 2400}, {"progress 0", "progress 25", "progress 100"}},
        {"forty raised", {10000}, {4000}, {"progress 0", "progress 40", "progress 100"}},
        {"zero not raised", {10000}, {0}, {"progress 0"}},
        {"hundred once", {10000}, {10000}, {"progress 0", "progress 100"}},
        {"longest stream", {4000, 10000}, {5000}, {"progress 0", "progress 0", "progress 50", "progress 100"}},
        {"past 11.9 hours", {60000000}, {50000000}, {"progress 0", "progress 83", "progress 100"}},
        {"past the end", {1000}, {1500}, {"progress 0", "progress 100"}},
    };
    for (const Case& c : cases) {
        // The script refers to the loop's case, so it is valid only within this iteration; the
        // next one replaces it before driving again.
        m_pDriver->m_script = [&c](ScriptedDriver& driver) {
            for (uint32_t duration : c.durations)
                driver.SendStreamHeader(duration);
            for (uint32_t time : c.packets)
                driver.SendPacket(time);
            return QZR_OK;
        };
        // Each case opens afresh: the longest duration belongs to one open.
        ASSERT_EQ(Open({{"Synchronous", 1}}), QZR_OK) << c.name;
        ASSERT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_OK) << c.name;
        EXPECT_EQ(Progress(), c.progress) << c.name;
        EXPECT_EQ(m_trace.Count("terminate 00000000"), 1u) << c.name;
        // Progress() reads the whole trace, so lines left here would be counted in the next case.
        m_trace.Clear();
    }
}

TEST_F(ConverterTest, AFailedPassIsTerminatedWithItsResultAndNotCompleted)
{
    ASSERT_EQ(Open({{"Synchronous", 1}}), QZR_OK);
    m_pDriver->m_script = [](ScriptedDriver& driver) {
        driver.SendStreamHeader(10000);
        driver.SendPacket(4000);
        return QZR_FAIL;
    };
    EXPECT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_FAIL);
    // 4000 of 10000 gives 40, and the missing 100 shows that the closing step is tied to success.
    EXPECT_EQ(Progress(), (std::vector<std::string>{"progress 0", "progress 40"}));
    EXPECT_EQ(m_trace.Count("term " + Hex(QZR_FAIL)), 1u);
    EXPECT_EQ(m_trace.Count("terminate " + Hex(QZR_FAIL)), 1u);
}

TEST_F(ConverterTest, StopDuringAPassTerminatesItOnceWithClosedAndDropsWhatTheDriverSendsAfter)
{
    ASSERT_EQ(Open({{"Synchronous", 1}}), QZR_OK);
    // Stop is called from inside the delivery of a packet, on the driving thread, so the converter
    // has to accept a call back into itself while the script is still running.
    m_pOutput->m_onEvent = [this](const std::string& line) {
        if (line == "packet 1000") {
            EXPECT_EQ(m_pConverter->Stop(), QZR_OK);
        }
    };
    m_pDriver->m_script = [](ScriptedDriver& driver) {
        // A duration of 0 leaves the property unset in the header; the trace prints it as 0, and
        // progress 0 is still reported.
        driver.SendStreamHeader(0);
        driver.SendPacket(1000);
        driver.SendPacket(2000);
        driver.Sink()->OnStreamDone(QZR_OK, 0);
        driver.Sink()->OnTermination(QZR_OK);
        return QZR_OK;
    };
    // Drive returns the script's own result even though the pass was terminated with QZR_CLOSED.
    // The script's second packet, stream end and termination leave no line in the trace.
    EXPECT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_OK);
    EXPECT_EQ(m_trace.Lines(), (std::vector<std::string>{"stream 0", "progress 0", "packet 1000", "term " + Hex(QZR_CLOSED),
                                                         "terminate " + Hex(QZR_CLOSED)}));
    EXPECT_EQ(m_pDriver->Stops(), 1);
    EXPECT_EQ(m_pConverter->GetState(), CDataTypeConverter::kReady);
}

TEST_F(ConverterTest, PauseResumeAndCloseDuringAPassAreRefusedInSynchronousMode)
{
    ASSERT_EQ(Open({{"Synchronous", 1}}), QZR_OK);
    EXPECT_EQ(m_pConverter->Pause(), QZR_UNEXPECTED);
    EXPECT_EQ(m_pConverter->Resume(), QZR_UNEXPECTED);
    // Both start as QZR_OK so that the checks below fail if the hook never runs.
    QZRESULT closeInside = QZR_OK;
    QZRESULT pauseInside = QZR_OK;
    m_pOutput->m_onEvent = [&](const std::string& line) {
        if (line == "packet 10") {
            closeInside = m_pConverter->Close();
            pauseInside = m_pConverter->Pause();
        }
    };
    m_pDriver->m_script = [](ScriptedDriver& driver) {
        driver.SendPacket(10);
        return QZR_OK;
    };
    EXPECT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_OK);
    EXPECT_EQ(closeInside, QZR_UNEXPECTED);
    EXPECT_EQ(pauseInside, QZR_UNEXPECTED);
    // The same call that was refused inside the pass succeeds once Drive has returned, and Drive
    // is then refused as it was before the first Open.
    EXPECT_EQ(m_pConverter->Close(), QZR_OK);
    EXPECT_EQ(m_pConverter->GetState(), CDataTypeConverter::kClosed);
    EXPECT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_UNEXPECTED);
}

TEST_F(ConverterTest, AHandlerGivenByGuidFailsTheDriveWithoutATerminationWhileCallersStagesJoinTheChain)
{
    ASSERT_EQ(Open({{"Synchronous", 1}}, 1), QZR_OK);
    EXPECT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_FAIL);
    // The pass fails before the driver's Drive is reached, so neither receiver hears anything, yet
    // the driver already made is still fully closed.
    EXPECT_TRUE(m_pDriver->Drives().empty());
    EXPECT_TRUE(m_trace.Lines().empty());
    EXPECT_EQ(m_pDriver->m_fullCloses, 1);

    auto* stage = new NotingStage;
    stage->AddRef();
    // The null comes first on purpose: the fake driver reads its extra stages up to the first
    // null, so passing the array on unchanged would give 0 extras. Finding 1 shows that the
    // converter leaves nulls out.
    IQZSourceHandler* stages[] = {nullptr, stage};
    ASSERT_EQ(Open({{"Synchronous", 1}}, 0, 2, stages), QZR_OK);
    size_t extras = 0;
    m_pDriver->m_script = [&extras](ScriptedDriver& driver) {
        extras = driver.m_extras.size();
        return QZR_OK;
    };
    EXPECT_EQ(m_pConverter->Drive("x.wmv", nullptr), QZR_OK);
    EXPECT_EQ(extras, 1u);
    // The stage is initialised with the driver's context, not with the converter or the context
    // given to Open, which was null.
    EXPECT_EQ(stage->m_pContext, m_pDriver->Context());
    m_pConverter->Close();
    // Reaching zero here needs both the converter's and the driver's references to the stage to be
    // gone after Close.
    EXPECT_EQ(stage->Release(), 0u);
}

TEST_F(ConverterTest, TheOptionsAreTheConvertersOwnCopyWithItsRateAndOutputName)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, uint32_t>> options;
        std::string drive;
        uint32_t rate;
    };
    // Suppressing the writer only takes the output name out of the driver's Drive call;
    // OutputFileName in the options still reads "out.asf".
    const std::vector<Case> cases = {
        {"writer", {}, "x.wmv -> out.asf", CDataTypeConverter::kDefaultRate},
        {"suppressed writer", {{"SuppressWriter", 1}}, "x.wmv -> <null>", CDataTypeConverter::kDefaultRate},
        {"rate given", {{"Rate", 5}}, "x.wmv -> out.asf", 5},
    };
    for (const Case& c : cases) {
        IQZValues* options = Options({{"Synchronous", 1}});
        for (const auto& [name, value] : c.options)
            options->SetPropertyULONG32(name, value);
        ASSERT_EQ(m_pConverter->Open(nullptr, 0, nullptr, 0, nullptr, options, m_pResponse, m_pOutput), QZR_OK);
        uint32_t rate = 0;
        std::string outputName;
        m_pDriver->m_script = [&](ScriptedDriver& driver) {
            // The values are read during the pass because the driver releases its options when it
            // is closed at the end.
            rate = NumberOf(driver.m_pOptions, "Rate");
            outputName = TextOf(driver.m_pOptions, "OutputFileName");
            return QZR_OK;
        };
        EXPECT_EQ(m_pConverter->Drive("x.wmv", "out.asf"), QZR_OK) << c.name;
        EXPECT_EQ(m_pDriver->Drives().back(), c.drive) << c.name;
        EXPECT_EQ(rate, c.rate) << c.name;
        EXPECT_EQ(outputName, "out.asf") << c.name;
        // The name was set on the converter's copy, so the caller's object must still lack it
        // after the pass.
        EXPECT_EQ(TextOf(options, "OutputFileName"), "<none>") << c.name;
        options->Release();
    }
}

TEST_F(ConverterTest, ItsPropertiesNameItADataTypeDriverAndItsFacesAnswer)
{
    IQZValues* properties = nullptr;
    // Properties need a registered context first, and a second registration is refused rather than
    // replacing the first.
    EXPECT_EQ(m_pConverter->GetProperties(properties), QZR_FAIL);
    ASSERT_EQ(m_pConverter->RegisterContext(m_pValues), QZR_OK);
    EXPECT_EQ(m_pConverter->RegisterContext(m_pValues), QZR_UNEXPECTED);
    ASSERT_EQ(m_pConverter->GetProperties(properties), QZR_OK);
    EXPECT_EQ(TextOf(properties, "PluginType"), "DTDRPlugin");
    properties->Release();

    for (const GUID* iid : {&IID_IUnknown, &IID_IQZPlugin, &IID_IQZPluginProperties, &IID_IQZDataTypeDriver2,
                            &IID_IQZProgressSinkControl, &IID_IQZSetClientContext, &IID_IQZContextUser,
                            &IID_IQZCommonClassFactory}) {
        IUnknown* face = nullptr;
        EXPECT_EQ(m_pConverter->QueryInterface(*iid, reinterpret_cast<void**>(&face)), QZR_OK);
        ASSERT_NE(face, nullptr);
        face->Release();
    }
    // Anything else is asked of the contexts.
    IUnknown* scheduler = nullptr;
    // The registered context was given no scheduler, so the question finds no answer there and the
    // out pointer must come back null.
    EXPECT_EQ(m_pConverter->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler)), QZR_NOINTERFACE);
    EXPECT_EQ(scheduler, nullptr);
}

}  // namespace
