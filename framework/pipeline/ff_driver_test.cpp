// The file-format driver over a host context that hands out a scripted format: the source
// texts, the set-up states and their failures, the start time, the cut-offs, the merge, the
// rule subscription and the log output.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "framework/pipeline/ff_driver.h"
#include "framework/pipeline/ff_driver_test_fakes.h"
#include "framework/pipeline/mini_context.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/source_handler.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using ffdriver_test::FormatScript;
using ffdriver_test::OnceCallback;
using ffdriver_test::ScriptedDriver;
using ffdriver_test::ScriptedFormat;
using ffdriver_test::ScriptPacket;
using pipeline_test::NumberOf;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TextOf;

// Runs FFDriver from Init to Close against a scripted format, a recording sink and, where output
// matters, a recording writer, and compares what each of them saw with exact expectations. Rig
// owns the shared objects; options and script have to be in place before its Drive, which calls
// Init and then the driver's Drive. Packets come from the FormatScript and not from the temporary
// file, whose content is plain text. Log files are read back only after the driver's Close.
std::string TempName(const std::string& name)
{
    return processTemporaryPath("ff_driver_test_" + name).string();
}

// A small file under a per-process name, removed at the end.
struct TempFile {
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // written and closed before a driver can look for it.
    explicit TempFile(const std::string& name) : path(TempName(name)) { std::ofstream(path) << "not media"; }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

// A file that cannot be opened reads as an empty string, so a comparison with "" does not tell an
// empty log from one that does not exist.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scripted driver with its context, options and recording sink; Script() puts a format
// with the script into the context.
struct Rig {
    Rig()
    {
        // New objects start at a count of zero; this is the Rig's own reference, given back in the
        // destructor.
        pDriver->AddRef();
        pSink->AddRef();
        // The caller's context, as the converter's: Init keeps it.
        pDriver->InitContext(1, nullptr, nullptr, 0, 0, nullptr);
        // The context comes first because the options are created through it. The reference
        // obtained here is released last in the destructor.
        pDriver->GetContext(pContext);
        pOptions = pipeline_test::NewValues(pContext);
        // Logging is off unless a test sets Quiet back to 0 before Init.
        pOptions->SetPropertyULONG32("Quiet", 1);
    }
    ~Rig()
    {
        // Close has to come before Release: the callbacks made by Init hold references to the
        // driver, so Release alone would not bring its count to zero. Tests that close the driver
        // themselves, to read the log, make this a second Close.
        pDriver->Close(1);
        pDriver->Release();
        pSink->Release();
        pOptions->Release();
        QZReleaseAndNull(pFormat);
        pContext->Release();
    }
    // To be called at most once per Rig, since a second call would overwrite pFormat without
    // releasing the first format. A Rig without a script has no format to offer, which some tests
    // rely on.
    void Script(FormatScript script)
    {
        pFormat = new ScriptedFormat(pContext, std::move(script));
        // The Rig's own reference keeps the format, and with it the log, readable after the drive
        // has closed it.
        pFormat->AddRef();
        pDriver->Context()->pScripted = pFormat;
    }
    // Init reads the options, so they must be set before this call. It runs without output name,
    // writer or extra stages; tests that need those call Init themselves. A failed Init is
    // returned and no drive is started.
    QZRESULT Drive(const std::string& source, const char* pszLog = nullptr)
    {
        QZRESULT res = pDriver->Init(pszLog, nullptr, nullptr, pOptions, pSink, nullptr, nullptr, nullptr);
        return QZ_FAILED(res) ? res : pDriver->Drive(source.c_str(), nullptr);
    }
    std::vector<std::string> Lookups() const { return pDriver->Context()->lookups; }
    // Needs an earlier Script, as pFormat is null until then. The entry must match a whole log
    // line, for example "Advise 4".
    bool Logged(const std::string& entry) const
    {
        return std::find(pFormat->log.begin(), pFormat->log.end(), entry) != pFormat->log.end();
    }

    ScriptedDriver* pDriver = new ScriptedDriver;
    RecordingSink* pSink = new RecordingSink;
    IUnknown* pContext = nullptr;
    IQZValues* pOptions = nullptr;
    ScriptedFormat* pFormat = nullptr;
};

// A packet is written as stream, time, flags and an optional mark for one without data; {1, 5, 2}
// shows up in the packet log as S= 1, T= 5, F=02. Everything not set here keeps the FormatScript
// default.
FormatScript TwoStreams(std::vector<ScriptPacket> packets)
{
    FormatScript script;
    script.streamCount = 2;
    script.packets = std::move(packets);
    return script;
}

TEST(FFDriverTest, FileRecognitionWithoutAFormatPassesStubHeadersAndEndsTheStream)
{
    TempFile file("stub.bin");
    Rig rig;
    // Script is not called, so there is no format to find. The driver makes up the headers itself:
    // one stream with the empty-stream MIME type.
    rig.pOptions->SetPropertyULONG32("UseFileRecognition", 1);

    EXPECT_EQ(rig.Drive(file.path), QZR_OK);
    EXPECT_EQ(rig.pDriver->GetDriveState(), 34);
    ASSERT_EQ(rig.pSink->Count(SinkEvent::FileHeader), 1u);
    EXPECT_EQ(NumberOf(rig.pSink->Of(SinkEvent::FileHeader)[0]->header, "StreamCount"), 1u);
    ASSERT_EQ(rig.pSink->Count(SinkEvent::StreamHeader), 1u);
    EXPECT_EQ(TextOf(rig.pSink->Of(SinkEvent::StreamHeader)[0]->header, "MimeType"), "application/X-QZ-EMPTY-STREAM");
    EXPECT_EQ(rig.pSink->Count(SinkEvent::Packet), 0u);
    EXPECT_EQ(rig.pSink->Count(SinkEvent::StreamDone), 1u);
    ASSERT_EQ(rig.pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(rig.pSink->m_events.back().kind, SinkEvent::Termination);
    EXPECT_EQ(TextOf(rig.pOptions, "SourceURL"), file.path);
    // The made-up headers are passed on without a single format lookup.
    EXPECT_EQ(rig.pDriver->Context()->formatLookups, 0);
}

TEST(FFDriverTest, SourceTextsGiveTheirProtocolShortNameAndPath)
{
    struct Case {
        // The source is the text given to Drive; sourceURL is what the driver leaves in the
        // options, and firstLookup is the first request it makes to the context.
        const char* source;
        const char* sourceURL;
        const char* firstLookup;
    };
    const Case cases[] = {
        {"x.asf", "x.asf", "file system null null"},
        {"c:/x.asf", "/x.asf", "file system null null"},
        {"short,file:///x.asf", "file:///x.asf", "format file:///x.asf 0 file short"},
        {"file:", "<none>", ""},
        // A colon in a local path is part of a file name: "/x/a" is no protocol.
        {"/x/a:b.asf", "/x/a:b.asf", "file system null null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Rig rig;
        // Nothing is there to be opened.
        EXPECT_TRUE(QZ_FAILED(rig.Drive(c.source)));
        EXPECT_EQ(rig.pDriver->GetDriveState(), 34);
        EXPECT_EQ(TextOf(rig.pOptions, "SourceURL"), c.sourceURL);
        std::vector<std::string> lookups = rig.Lookups();
        // A drive that asked for nothing compares as an empty string, which is what the "file:"
        // case expects.
        EXPECT_EQ(lookups.empty() ? "" : lookups.front(), c.firstLookup);
    }
}

TEST(FFDriverTest, AFormatFoundByProtocolIsInitialisedWithoutAFileSystem)
{
    // No file is created: the path does not exist, and the drive succeeds only because the format
    // is found by the protocol.
    Rig rig;
    rig.Script(TwoStreams({{0, 0, 2}, {1, 0, 2}}));
    EXPECT_EQ(rig.Drive("file:///nowhere/x.tst"), QZR_OK);
    // The whole list is compared, so an additional file system lookup would fail the test.
    EXPECT_EQ(rig.Lookups(), (std::vector<std::string>{"format file:///nowhere/x.tst 0 file null"}));
    EXPECT_EQ(rig.pSink->Count(SinkEvent::Packet), 2u);
}

TEST(FFDriverTest, DriveWhileAPassRunsIsRefused)
{
    TempFile file("busy.tst");
    Rig rig;
    QZRESULT inner = QZR_OK;
    FormatScript script = TwoStreams({});
    // The hook runs while the outer Drive is still waiting for the file header, so this second
    // call meets a pass in progress. Its result is kept in inner because the outer call returns
    // its own.
    script.onGetFileHeader = [&] { inner = rig.pDriver->Drive(file.path.c_str(), nullptr); };
    rig.Script(script);
    // The refused inner call must leave the running pass intact: the outer drive still succeeds.
    EXPECT_EQ(rig.Drive(file.path), QZR_OK);
    EXPECT_EQ(inner, QZR_UNEXPECTED);
    // A finished drive allows the next.
    EXPECT_EQ(rig.pDriver->Drive(file.path.c_str(), nullptr), QZR_OK);
}

// A format that fails has no further candidate: the drive ends with one report, whether the
// failure comes inside the call or later from the scheduler.
TEST(FFDriverTest, AFailingFormatEndsTheDriveWithOneReport)
{
    TempFile file("corrupt.tst");
    for (bool deferred : {false, true}) {
        for (bool atHeader : {false, true}) {
            SCOPED_TRACE(std::string(deferred ? "deferred" : "inside") + (atHeader ? " file header" : " init"));
            Rig rig;
            FormatScript script = TwoStreams({});
            // The two loops give four runs: failure at init or at the file header, each reported
            // inside the call or later from the scheduler. The expectations below are the same for
            // all four.
            script.deferred = deferred;
            (atHeader ? script.fileHeaderStatus : script.initStatus) = QZR_INVALID_FILE;
            rig.Script(script);
            // The caller gets QZR_FAIL and not the format's own QZR_INVALID_FILE; the failure is
            // presented as no format having been found.
            EXPECT_EQ(rig.Drive(file.path), QZR_FAIL);
            EXPECT_EQ(rig.pDriver->GetDriveState(), 34);
            EXPECT_EQ(rig.pDriver->Context()->formatLookups, 2);
            EXPECT_EQ(rig.pDriver->Reports(),
                      (std::vector<std::string>{"Failed to find file format for designated file: " + file.path}));
            // A format that failed is still closed.
            EXPECT_TRUE(rig.Logged("Close"));
            EXPECT_EQ(rig.pSink->Count(SinkEvent::Packet), 0u);
        }
    }
}

TEST(FFDriverTest, HeadersOnlyPassesEndEveryStreamWithoutPackets)
{
    TempFile file("headers.tst");
    for (const char* key : {"Timer", "ProcessHeadersOnly"}) {
        SCOPED_TRACE(key);
        Rig rig;
        // Both keys are set to 0, and both lead to a headers-only pass. For ProcessHeadersOnly it
        // is therefore the presence of the key that counts, not its value.
        rig.pOptions->SetPropertyULONG32(key, 0);
        rig.Script(TwoStreams({{0, 0, 2}, {1, 10, 2}}));
        EXPECT_EQ(rig.Drive(file.path), QZR_OK);
        EXPECT_EQ(rig.pSink->Count(SinkEvent::StreamHeader), 2u);
        // The script holds a packet for each stream, so a count of zero shows that they were held
        // back and not that there were none.
        EXPECT_EQ(rig.pSink->Count(SinkEvent::Packet), 0u);
        EXPECT_EQ(rig.pSink->Count(SinkEvent::StreamDone), 2u);
        EXPECT_EQ(rig.pSink->Count(SinkEvent::Termination), 1u);
        // Timer 0 makes the driver write ProcessHeadersOnly as 1 into the options, while a key set
        // by the caller keeps its 0.
        EXPECT_EQ(NumberOf(rig.pOptions, "ProcessHeadersOnly"), std::string(key) == "Timer" ? 1u : 0u);
    }
}

TEST(FFDriverTest, TheStartTimeIsSoughtAndFollowsTheStreamDurations)
{
    TempFile file("seek.tst");
    struct Case {
        bool byDuration;
        uint32_t startTime;
        uint32_t duration;
        const char* expected;  // the seek, if any
    };
    // Expected seeks by duration: 300000 gives 50000, a sixth; 60000 gives 36000 and 500 gives
    // 300, three fifths each; 700000 gives 90000, which is below its sixth of about 116666. With a
    // given StartTime, 2000 in 5000 is kept, while 10000 lies past the end and becomes 4000. A
    // start time of 0 leads to no seek.
    const Case cases[] = {
        {true, 0, 700000, "Seek 90000"}, {true, 0, 300000, "Seek 50000"}, {true, 0, 60000, "Seek 36000"},
        {true, 0, 500, "Seek 300"},      {false, 10000, 5000, "Seek 4000"}, {false, 2000, 5000, "Seek 2000"},
        {false, 0, 5000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.startTime) + " over " + std::to_string(c.duration));
        Rig rig;
        // A key is set only when the case asks for it, so a zero in the table means an absent key.
        if (c.byDuration)
            rig.pOptions->SetPropertyULONG32("DetermineStartTimeByDuration", 1);
        if (c.startTime)
            rig.pOptions->SetPropertyULONG32("StartTime", c.startTime);
        FormatScript script;
        script.durations = {c.duration};
        rig.Script(script);
        EXPECT_EQ(rig.Drive(file.path), QZR_OK);
        // rfind with position 0 matches only at the beginning of the entry, so this finds the
        // first entry that starts with "Seek". No such entry is compared as "none", the same text
        // that a null expected value gives.
        auto seek = std::find_if(rig.pFormat->log.begin(), rig.pFormat->log.end(),
                                 [](const std::string& entry) { return entry.rfind("Seek", 0) == 0; });
        EXPECT_EQ(seek == rig.pFormat->log.end() ? "none" : *seek, c.expected ? c.expected : "none");
    }
}

TEST(FFDriverTest, AFileHeaderWithoutStreamsTerminatesTheChain)
{
    TempFile file("empty.tst");
    Rig rig;
    FormatScript script;
    script.streamCount = 0;
    rig.Script(script);
    EXPECT_EQ(rig.Drive(file.path), QZR_OK);
    // Exactly two events: with no streams there is no stream header and no stream end between the
    // file header and the termination.
    ASSERT_EQ(rig.pSink->m_events.size(), 2u);
    EXPECT_EQ(rig.pSink->m_events[0].kind, SinkEvent::FileHeader);
    EXPECT_EQ(rig.pSink->m_events[1].kind, SinkEvent::Termination);
    // The sink is told QZR_CLOSED, yet the drive above returned QZR_OK, because a closed pass is
    // not recorded as a failure.
    EXPECT_EQ(rig.pSink->m_events[1].status, QZR_CLOSED);
}

TEST(FFDriverTest, LocalAccessOnlyAdvisesTheFormat)
{
    TempFile file("local.tst");
    Rig rig;
    rig.pOptions->SetPropertyULONG32("LocalAccessOnly", 1);
    rig.Script(FormatScript{});
    EXPECT_EQ(rig.Drive(file.path), QZR_OK);
    // The option has to reach the format itself as an Advise call; the drive's result alone would
    // not show it.
    EXPECT_TRUE(rig.Logged("Advise 4"));
}

TEST(FFDriverTest, APassWaitingBeyondTheTimeLimitIsClosedAsFinished)
{
    TempFile file("slow.tst");
    // Declared before the Rig and therefore destroyed after it, so the clocks are under manual
    // control for the driver's whole life, its Close included.
    ManualClocks clocks;
    Rig rig;
    FormatScript script;
    // The format does not answer the header request, so the drive stays in its wait until
    // something wakes it.
    script.silentFileHeader = true;
    // While the header is awaited, time runs out and something else wakes the wait.
    script.onGetFileHeader = [&] {
        auto* pWake = new OnceCallback([&] {
            // One millisecond past the limit. The clock moves before the interrupt, so the woken
            // wait finds its time used up.
            clocks.Advance(MiniContext::kWaitLimitMs + 1);
            rig.pDriver->Context()->Interrupt();
        });
        IQZScheduler* pScheduler = nullptr;
        QZQueryInto(rig.pContext, IID_IQZScheduler, pScheduler);
        // The local reference covers the time until the scheduler has the callback; it is dropped
        // right after the callback has been entered.
        pWake->AddRef();
        // With a delay of 0 the callback is due at once, but it runs from the scheduler and not
        // inside GetFileHeader, so the drive is already waiting by then.
        pScheduler->RelativeEnter(pWake, 0);
        pWake->Release();
        pScheduler->Release();
    };
    rig.Script(script);
    // Running out of time counts as a finished pass: the result is QZR_OK, and the sink still gets
    // its one termination.
    EXPECT_EQ(rig.Drive(file.path), QZR_OK);
    EXPECT_EQ(rig.pDriver->GetDriveState(), 34);
    EXPECT_EQ(rig.pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(rig.pSink->Count(SinkEvent::Packet), 0u);
}

TEST(FFDriverTest, PacketsLeaveInTimeOrderAcrossTheWrap)
{
    TempFile file("merge.tst");
    Rig rig;
    // 0xFFFFFFF0 is 4294967280, and 0x10 comes 32 ms after it once the 32-bit time has wrapped. A
    // plain unsigned comparison would send s1@16 before s0@4294967280. At equal times, as at 100,
    // stream 0 goes first.
    rig.Script(TwoStreams({{0, 100}, {1, 100}, {0, 0xFFFFFFF0}, {1, 0x10}}));
    EXPECT_EQ(rig.Drive(file.path), QZR_OK);
    EXPECT_EQ(rig.pSink->PacketTrace(),
              (std::vector<std::string>{"s0@100", "s1@100", "s0@4294967280", "s1@16"}));
}

TEST(FFDriverTest, CutOffsEndAStreamAtItsSwitchPointWithoutDeliveringIt)
{
    TempFile file("cut.tst");
    {
        Rig rig;
        rig.pOptions->SetPropertyULONG32("ProcessUntil", 5000);
        // Packets without the switch-point bit are never cut.
        rig.Script(TwoStreams({{0, 4000, 2}, {1, 4500}, {0, 5000, 2}, {1, 6000}, {0, 6000, 2}}));
        EXPECT_EQ(rig.Drive(file.path), QZR_OK);
        // Stream 0 has a switch point at 5000, the limit itself, so it ends there; neither that
        // packet nor its later one at 6000 is delivered. Stream 1 has no switch points, so its
        // packet at 6000 still passes.
        EXPECT_EQ(rig.pSink->PacketTrace(), (std::vector<std::string>{"s0@4000", "s1@4500", "s1@6000"}));
        // The cut stream and the one that ran to its end are each reported done once.
        EXPECT_EQ(rig.pSink->Count(SinkEvent::StreamDone), 2u);
    }
    {
        Rig rig;
        rig.pOptions->SetPropertyULONG32("ProcessTimeUnits", 2);
        FormatScript script;
        // A time unit is a group of packets with the same time. Times 0 and 40 are the two units
        // allowed, with two packets each, and the packet at 80 would open a third, so the stream
        // ends there.
        script.packets = {{0, 0, 2}, {0, 0, 2}, {0, 40, 2}, {0, 40, 2}, {0, 80, 2}, {0, 120, 2}};
        rig.Script(script);
        EXPECT_EQ(rig.Drive(file.path), QZR_OK);
        EXPECT_EQ(rig.pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@0", "s0@40", "s0@40"}));
    }
}

TEST(FFDriverTest, DataLessSwitchOffPacketsAreDroppedUnlessPassed)
{
    TempFile file("switchoff.tst");
    for (bool pass : {false, true}) {
        Rig rig;
        if (pass)
            rig.pOptions->SetPropertyULONG32("PassSwitchOffPackets", 1);
        FormatScript script;
        // The packets at 10 and 20 both have no data, but only the one at 10 has flag 2. It is
        // dropped unless PassSwitchOffPackets is set; the one at 20 passes in both runs.
        script.packets = {{0, 0, 2}, {0, 10, 2, true}, {0, 20, 0, true}, {0, 30, 2}};
        rig.Script(script);
        EXPECT_EQ(rig.Drive(file.path), QZR_OK);
        EXPECT_EQ(rig.pSink->PacketTrace(),
                  pass ? (std::vector<std::string>{"s0@0", "s0@10", "s0@20", "s0@30"})
                       : (std::vector<std::string>{"s0@0", "s0@20", "s0@30"}));
    }
}

TEST(FFDriverTest, ALiveSourcesFirstPacketSetsTheStartTime)
{
    TempFile file("live.tst");
    Rig rig;
    FormatScript script;
    script.liveStream = true;
    // The times begin at 7000 and not at 0, as when joining a source that is already running. No
    // StartTime is set by the test, so the value found afterwards was written by the driver.
    script.packets = {{0, 7000, 2}, {0, 7100, 2}};
    rig.Script(script);
    EXPECT_EQ(rig.Drive(file.path), QZR_OK);
    EXPECT_EQ(NumberOf(rig.pOptions, "StartTime"), 7000u);
}

TEST(FFDriverTest, EveryRuleOfTheRuleBookIsSubscribed)
{
    TempFile file("rules.tst");
    Rig rig;
    FormatScript script;
    script.streamCount = 3;
    // "a;b;" and "a;b" both hold two rules, so a closing semicolon adds none. An empty rule book
    // still counts as one rule and is subscribed as rule 0.
    script.ruleBooks = {"a;b;", "a;b", ""};
    rig.Script(script);
    EXPECT_EQ(rig.Drive(file.path), QZR_OK);
    std::vector<std::string> subscriptions;
    for (const std::string& entry : rig.pFormat->log) {
        // Entries have the form "Subscribe stream/rule". Other calls in the format's log are left
        // out, so only the order of the subscriptions matters here.
        if (entry.rfind("Subscribe", 0) == 0)
            subscriptions.push_back(entry);
    }
    EXPECT_EQ(subscriptions, (std::vector<std::string>{"Subscribe 0/0", "Subscribe 0/1", "Subscribe 1/0",
                                                       "Subscribe 1/1", "Subscribe 2/0"}));
}

TEST(FFDriverTest, QuietSilencesTheLogWhateverTheOtherBits)
{
    TempFile file("log.tst");
    const std::string logPath = TempName("driver.log");
    // Every phase takes no time.
    ManualClocks clocks;
    // Both runs use the same log path, the loud one first. The empty result expected of the quiet
    // run therefore also requires that the earlier text is gone.
    for (bool quiet : {false, true}) {
        Rig rig;
        rig.pOptions->SetPropertyULONG32("Quiet", quiet ? 1 : 0);
        rig.pOptions->SetPropertyULONG32("Timing", 1);
        rig.pOptions->SetPropertyULONG32("Event", 1);
        rig.pOptions->SetPropertyULONG32("Packet", 1);
        rig.Script(TwoStreams({{0, 0, 2}, {1, 5, 2}}));
        EXPECT_EQ(rig.Drive(file.path, logPath.c_str()), QZR_OK);
        // The log is read only after Close has ended the driver's writing to it.
        rig.pDriver->Close(1);
        const std::string log = ReadFile(logPath);
        if (quiet) {
            EXPECT_EQ(log, "");
        } else {
            // Report lines are cut to 79 characters. The title contains the file path, whose
            // length varies, so the full line is built first and shortened in the expected text.
            const std::string equals(79, '=');
            const std::string timing = "====== Begin Timing Report (File=" + file.path +
                                       ", Protocol=Unspec., ShortName=Unspec.) " + equals;
            const std::string expected =
                "Strm# ___Time____ Rule# Lst Flgs BufferSize __RTPTime__\n"
                "S=  0 T=        0 R=  0 L=F F=02 B=       8\n"
                "S=  1 T=        5 R=  0 L=F F=02 B=       8\n" +
                equals + "\n" + timing.substr(0, 79) + "\n" + equals + "\n" +
                "                          Phase | Duration(ms)\n"
                "--------------------------------|--------------\n"
                "              File Format Init. |            0\n";
            // Only the beginning of the log is compared in full; the lines after the first phase
            // are not pinned down here.
            EXPECT_EQ(log.substr(0, expected.size()), expected);
            EXPECT_NE(log.find("          Event Type | Number of Occurances\n"
                               "---------------------+---------------------\n"
                               "           OS Events |                    0\n"
                               "   Get Packet Events |                    2\n"),
                      std::string::npos);
        }
    }
    std::remove(logPath.c_str());
}

TEST(FFDriverTest, TheWriterGetsTheOutputOnceReadyAndTheDriveWaitsForItsCompletion)
{
    TempFile file("write.tst");
    const std::string logPath = TempName("writer.log");
    // The second round lets the writer refuse every packet. Both rounds expect the same writer log
    // and the same successful drive; only the reports differ.
    for (QZRESULT packetResult : {QZR_OK, QZR_FAIL}) {
        SCOPED_TRACE(packetResult);
        Rig rig;
        rig.pOptions->SetPropertyULONG32("Quiet", 0);
        rig.Script(TwoStreams({{0, 0, 2}, {1, 5, 2}}));
        auto* pWriter = new ffdriver_test::RecordingWriter(rig.pContext);
        // The test's own reference keeps the writer's log readable after the driver has finished
        // with it.
        pWriter->AddRef();
        // The writer is told to expect two streams, matching the script; its "Completed" follows
        // the second StreamDone.
        pWriter->streams = 2;
        pWriter->packetResult = packetResult;
        ASSERT_EQ(rig.pDriver->Init(logPath.c_str(), "out.tst", nullptr, rig.pOptions, rig.pSink, pWriter, nullptr,
                                    nullptr),
                  QZR_OK);
        EXPECT_EQ(rig.pDriver->Drive(file.path.c_str(), nullptr), QZR_OK);
        // The order is the point: no packet goes out before "Ready", and "Close" comes only after
        // "Completed", so the drive has waited for the writer.
        EXPECT_EQ(pWriter->log, (std::vector<std::string>{"FileHeader", "StreamHeader", "StreamHeader", "Ready", "Packet 0@0",
                                                          "Packet 1@5", "StreamDone 0", "StreamDone 1", "Completed",
                                                          "Close"}));
        EXPECT_EQ(rig.pSink->Count(SinkEvent::Packet), 2u);
        // Each refused packet gives one report with its stream number, and a refusal at stream 0
        // does not keep stream 1 from being written.
        EXPECT_EQ(rig.pDriver->Reports(), packetResult == QZR_OK
                                              ? std::vector<std::string>{}
                                              : (std::vector<std::string>{"Failed to write packet for stream 0",
                                                                          "Failed to write packet for stream 1"}));
        rig.pDriver->Close(1);
        const std::string log = ReadFile(logPath);
        // The fill is longer than needed on purpose of the cut: substr(0, 79) below leaves a line
        // of exactly 79 characters.
        const std::string ready = "______ Writer Ready For Packets " + std::string(79, '_');
        const std::string completed = "______ Writer Completed " + std::string(79, '_');
        EXPECT_NE(log.find(ready.substr(0, 79) + "\n"), std::string::npos);
        EXPECT_NE(log.find(completed.substr(0, 79) + "\n"), std::string::npos);
        pWriter->Release();
    }
    std::remove(logPath.c_str());
}

// Header lines are the first 79 characters of six fill characters, the text between spaces
// and more fill; property sets are dumped one property a line.
TEST(FFDriverTest, WriterReportsAreLoggedAsHeaderLinesAndPropertyDumps)
{
    const std::string logPath = TempName("header.log");
    Rig rig;
    rig.pOptions->SetPropertyULONG32("Quiet", 0);
    // Init alone opens the log. The writer callbacks are then called by hand, without a drive, a
    // sink or a writer.
    ASSERT_EQ(rig.pDriver->Init(logPath.c_str(), nullptr, nullptr, rig.pOptions, nullptr, nullptr, nullptr, nullptr),
              QZR_OK);
    uint32_t ulTag = 3;
    rig.pDriver->OnVolumeInitiation(QZR_OK, "v", ulTag);
    // "Writer Started Volume " and ": Tag = 3" around 42 characters make a text of 73.
    const std::string longName(42, 'n');
    // Six fill characters and a space take 7 columns, and 22 + 42 + 8 characters of text take 72,
    // which makes 79. The tag's 3 would be the 80th character, so it is cut and the line ends in a
    // space.
    rig.pDriver->OnVolumeInitiation(QZR_OK, longName.c_str(), ulTag);
    IQZValues* pValues = pipeline_test::NewValues(rig.pContext);
    pValues->SetPropertyULONG32("Files", 2);
    // The line break inside the value is shown as <CR><LF>, and the text after it continues on a
    // new line, indented to the column where values start.
    SetCStringPropertyCCF(pValues, "Name", "a\r\nb", rig.pContext);
    rig.pDriver->OnStatus(QZR_OK, pValues);
    pValues->Release();
    rig.pDriver->OnVolumeCompletion(QZR_OK, 3);
    rig.pDriver->Close(1);

    // The status of a completed volume is logged as a number, 0 for QZR_OK. Its 53 characters of
    // head and text, with the space after them, leave room for 26 fill characters.
    const std::string expected =
        "______ Writer Started Volume v: Tag = 3 _______________________________________\n"
        "______ Writer Started Volume " + longName + ": Tag = \n"
        "______ Writer Status Report ___________________________________________________\n"
        "Files                    = 2\n"
        "Name                     = a<CR><LF>\n"
        "                           b\n"
        "______ End Writer Status Report _______________________________________________\n"
        "______ Writer Completed Volume: Tag = 3   Status = 0 " + std::string(26, '_') + "\n";
    EXPECT_EQ(ReadFile(logPath), expected);
    std::remove(logPath.c_str());
}

// The rule book's thresholds are 0, 20000, 40000 and 80000 bps; Rate 40000 starts at the
// third, and every step comes at a packet one interval after the last.
TEST(FFDriverTest, BandwidthSteppingFollowsTheRateMode)
{
    TempFile file("bw.tst");
    const std::string logPath = TempName("bw.log");
    // Builds the expected log line and fills it up to 79 characters. The text must not be longer
    // than that, or the unsigned subtraction would wrap; with three five-digit numbers it has 62.
    auto line = [](uint32_t from, uint32_t to, uint32_t at) {
        std::string text = "~~~~~~ Bandwidth Switch From " + std::to_string(from) + " To " + std::to_string(to) +
                           " bps At T=" + std::to_string(at) + " ms ";
        return text + std::string(79 - text.size(), '~');
    };
    struct Case {
        uint32_t mode;
        std::vector<std::string> switches;
        std::vector<std::string> subscriptions;
        // Left out in the cases that do not use it; 0 means the RateMin key is not set at all.
        uint32_t rateMin = 0;
    };
    // Mode 1 goes from 40000 up to the top, down threshold by threshold to 0 and up again. Each
    // switch drops the old subscription and makes a new one even if the rule stays the same: 20000
    // and 0 both belong to rule 0, hence "Unsubscribe 0/0" followed by "Subscribe 0/0". Mode 2
    // stops at the top after one step.
    const Case cases[] = {
        {1,
         {line(40000, 80000, 10000), line(80000, 40000, 20000), line(40000, 20000, 30000), line(20000, 0, 40000),
          line(0, 20000, 50000)},
         {"Subscribe 0/1", "Unsubscribe 0/1", "Subscribe 0/2", "Unsubscribe 0/2", "Subscribe 0/1", "Unsubscribe 0/1",
          "Subscribe 0/0", "Unsubscribe 0/0", "Subscribe 0/0", "Unsubscribe 0/0", "Subscribe 0/0"}},
        {2, {line(40000, 80000, 10000)}, {"Subscribe 0/1", "Unsubscribe 0/1", "Subscribe 0/2"}},
        // Stepping down only: its first step is one threshold down.
        {3,
         {line(40000, 20000, 10000), line(20000, 0, 20000)},
         {"Subscribe 0/1", "Unsubscribe 0/1", "Subscribe 0/0", "Unsubscribe 0/0", "Subscribe 0/0"}},
        // RateMin 50000: the top (80000) is not below it, so the run turns down to 40000, which is, and
        // turns up again from there.
        {1,
         {line(40000, 80000, 10000), line(80000, 40000, 20000), line(40000, 80000, 30000), line(80000, 40000, 40000),
          line(40000, 80000, 50000)},
         {"Subscribe 0/1", "Unsubscribe 0/1", "Subscribe 0/2", "Unsubscribe 0/2", "Subscribe 0/1", "Unsubscribe 0/1",
          "Subscribe 0/2", "Unsubscribe 0/2", "Subscribe 0/1", "Unsubscribe 0/1", "Subscribe 0/2"},
         50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Rig rig;
        rig.pOptions->SetPropertyULONG32("Quiet", 0);
        rig.pOptions->SetPropertyULONG32("RateMode", c.mode);
        rig.pOptions->SetPropertyULONG32("Rate", 40000);
        if (c.rateMin)
            rig.pOptions->SetPropertyULONG32("RateMin", c.rateMin);
        FormatScript script;
        // Rule 0 covers rates below 40000, rule 1 those from 40000 to below 80000, and rule 2 the
        // rest. A Rate of 40000 therefore begins with "Subscribe 0/1" in every case.
        script.ruleBooks = {"#($Bandwidth<40000),AverageBandwidth=20000;"
                            "#($Bandwidth>=40000)&&($Bandwidth<80000),AverageBandwidth=40000;"
                            "#($Bandwidth>=80000),AverageBandwidth=80000;"};
        // Eleven packets, 5000 apart. The steps come every 10000, so only every second packet
        // triggers one, and five steps fit before the last packet at 50000.
        for (uint32_t t = 0; t <= 50000; t += 5000)
            script.packets.push_back({0, t, 2});
        rig.Script(script);
        EXPECT_EQ(rig.Drive(file.path, logPath.c_str()), QZR_OK);
        rig.pDriver->Close(1);
        std::vector<std::string> switches;
        std::istringstream log(ReadFile(logPath));
        // Only the switch lines are picked out, as the log also holds other output.
        for (std::string text; std::getline(log, text);) {
            if (text.find("Bandwidth Switch") != std::string::npos)
                switches.push_back(text);
        }
        EXPECT_EQ(switches, c.switches);
        std::vector<std::string> subscriptions;
        for (const std::string& entry : rig.pFormat->log) {
            // Without its first letter the word matches both "Subscribe" and "Unsubscribe", which
            // keeps the two kinds in their common order.
            if (entry.find("ubscribe") != std::string::npos)
                subscriptions.push_back(entry);
        }
        EXPECT_EQ(subscriptions, c.subscriptions);
    }
    std::remove(logPath.c_str());
}

// A full decode subscribes at the highest rate (the 80000 bps rule only); a selective one, at rate 0,
// subscribes every rule.
TEST(FFDriverTest, TheDecodeKeysChooseAFullOrASelectiveDecode)
{
    TempFile file("decode.tst");
    struct Case {
        const char* name;
        // Decode keys with their values; DecodeSource is set for every case in the loop below.
        std::vector<std::pair<const char*, uint32_t>> options;
        bool full;
    };
    // The value matters as well as the key: DecodeAudio 1 still gives a full decode, while 3 makes
    // it selective. In the two cases with stream mode 1, a DecodeVideo of 1 is what turns a full
    // decode into a selective one.
    const Case cases[] = {
        {"no key", {}, true},
        {"audio 1", {{"DecodeAudio", 1}}, true},
        {"audio 3", {{"DecodeAudio", 3}}, false},
        {"non-AV 1 after video 0", {{"DecodeVideo", 0}, {"DecodeNonAV", 1}}, false},
        {"stream mode 1, no key of 1", {{"DecodeAudio", 0}, {"DecodeStream", 0}, {"DecodeStreamMode", 1}}, true},
        {"stream mode 1 after a key of 1",
         {{"DecodeAudio", 0}, {"DecodeVideo", 1}, {"DecodeStream", 0}, {"DecodeStreamMode", 1}},
         false},
        {"stream mode 3", {{"DecodeStream", 0}, {"DecodeStreamMode", 3}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.pOptions->SetPropertyULONG32("DecodeSource", 1);
        for (const auto& [key, value] : c.options)
            rig.pOptions->SetPropertyULONG32(key, value);
        FormatScript script;
        script.ruleBooks = {"#($Bandwidth<40000),AverageBandwidth=20000;"
                            "#($Bandwidth>=40000)&&($Bandwidth<80000),AverageBandwidth=40000;"
                            "#($Bandwidth>=80000),AverageBandwidth=80000;"};
        script.packets.push_back({0, 0, 2});
        rig.Script(script);
        // The stand-in's stream has no decoder: the pass ends once the rules are subscribed.
        EXPECT_TRUE(QZ_FAILED(rig.Drive(file.path)));
        // Rule 2 is subscribed in both kinds of decode, so this shows only that the drive got as
        // far as subscribing. Rule 0 tells them apart: it is subscribed in a selective decode
        // only.
        EXPECT_TRUE(rig.Logged("Subscribe 0/2"));
        EXPECT_EQ(rig.Logged("Subscribe 0/0"), !c.full);
    }
}

TEST(FFDriverTest, TheWriterIsInitialisedWithPropertiesFromTheOptions)
{
    TempFile file("props.tst");
    struct Case {
        const char* name;
        // Options set for the driver, as opposed to expected, which lists what must then be found
        // in the property set handed to the writer.
        std::vector<std::pair<const char*, uint32_t>> numbers;
        const char* tempDir;
        std::vector<std::pair<const char*, uint32_t>> expected;  // 0xDEADBEEF: absent
        std::vector<std::pair<const char*, const char*>> texts;
    };
    // Names and values may change on the way. In the second case Duration is set and KnownDuration
    // falls from 1 to 0, RelativeTS arrives as UseRelativeTS, and ForceIntoSingleRate is 1
    // although no option of that name was given.
    const Case cases[] = {
        {"defaults", {}, nullptr,
         {{"KnownDuration", 1}, {"ForceIntoSingleRate", 0xDEADBEEF}, {"RecomputePreroll", 0xDEADBEEF}},
         {{"TempDirPath", "<none>"}}},
        {"flags",
         {{"Duration", 1}, {"RecomputePreroll", 1}, {"BlastFiles", 1}, {"UTF16Output", 1}, {"RelativeTS", 1},
          {"RotationSize", 3000}, {"Rate", 1000}, {"UseTempFiles", 1}, {"MaximumNumImageOutputFiles", 4}},
         "/tmp/ff",
         {{"KnownDuration", 0}, {"TrustGivenMediaProperties", 0}, {"RecomputePreroll", 1}, {"BlastFiles", 1},
          {"UTF16Output", 1}, {"UseRelativeTS", 1}, {"RotationSize", 3000}, {"ForceIntoSingleRate", 1},
          {"UseTempFiles", 1}, {"MaximumNumImageOutputFiles", 4}},
         {{"TempDirPath", "/tmp/ff"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (const auto& [key, value] : c.numbers)
            rig.pOptions->SetPropertyULONG32(key, value);
        rig.Script(FormatScript{});
        auto* pWriter = new ffdriver_test::RecordingWriter(rig.pContext);
        pWriter->AddRef();
        ASSERT_EQ(rig.pDriver->Init(nullptr, "out.tst", c.tempDir, rig.pOptions, rig.pSink, pWriter, nullptr, nullptr),
                  QZR_OK);
        EXPECT_EQ(rig.pDriver->Drive(file.path.c_str(), nullptr), QZR_OK);
        // The drive waits for the writer to finish before it closes it.
        EXPECT_EQ(pWriter->log, (std::vector<std::string>{"FileHeader", "StreamHeader", "Ready", "StreamDone 0",
                                                          "Completed", "Close"}));
        // An ASSERT and not an EXPECT, because the lookups below go through this pointer.
        ASSERT_NE(pWriter->properties, nullptr);
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(NumberOf(pWriter->properties, key), value) << key;
        for (const auto& [key, text] : c.texts) {
            IQZBuffer* pBuffer = nullptr;
            std::string found = "<none>";
            // A text may be stored as a buffer or as a string, so the buffer is tried first and
            // TextOf is the fallback. The buffer is read as a C string and so has to end in a zero
            // byte.
            if (QZ_SUCCEEDED(pWriter->properties->GetPropertyBuffer(key, pBuffer)) && pBuffer)
                found = reinterpret_cast<const char*>(pBuffer->GetBuffer());
            else
                found = TextOf(pWriter->properties, key);
            // Does nothing when no buffer was obtained, as after the TextOf fallback.
            QZReleaseAndNull(pBuffer);
            EXPECT_EQ(found, text) << key;
        }
        pWriter->Release();
    }
}

TEST(FFDriverTest, AStopOrTheTimerEndsThePacketsAtTheNextWait)
{
    TempFile file("stop.tst");
    {
        Rig rig;
        FormatScript script;
        for (uint32_t t = 0; t < 1000; t += 100)
            script.packets.push_back({0, t, 2});
        // The hook runs at the format, before the packet reaches the sink. A stop at 300 therefore
        // keeps that packet from being delivered, and the trace ends with 200.
        script.onPacket = [&](uint32_t ulTime) {
            if (ulTime == 300)
                rig.pDriver->Stop();
        };
        rig.Script(script);
        EXPECT_EQ(rig.Drive(file.path), QZR_OK);
        EXPECT_EQ(rig.pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@100", "s0@200"}));
        // A stopped pass still ends in order, with the stream reported done and one termination.
        EXPECT_EQ(rig.pSink->Count(SinkEvent::StreamDone), 1u);
        EXPECT_EQ(rig.pSink->Count(SinkEvent::Termination), 1u);
        EXPECT_EQ(rig.pDriver->GetDriveState(), 34);
    }
    {
        Rig rig;
        rig.pOptions->SetPropertyULONG32("Timer", 20);
        FormatScript script;
        // The format leaves the packet requests unanswered, so nothing but the timer ends this
        // pass.
        script.silentPackets = true;
        rig.Script(script);
        EXPECT_EQ(rig.Drive(file.path), QZR_OK);
        EXPECT_EQ(rig.pSink->Count(SinkEvent::Packet), 0u);
        ASSERT_EQ(rig.pSink->Count(SinkEvent::Termination), 1u);
        EXPECT_EQ(rig.pSink->m_events.back().status, QZR_CLOSED);
    }
}

// Init makes a get-packet callback for each of the 256 pre-sized streams and, with a Timer, the
// timer callback; each holds the driver until Close lets go of it.
TEST(FFDriverTest, TheSchedulerCallbacksHoldTheDriverUntilClose)
{
    Rig rig;
    // AddRef followed by Release leaves the count as it was, and Release returns it, so this reads
    // the number of references without changing it.
    auto references = [&rig] {
        rig.pDriver->AddRef();
        return rig.pDriver->Release();
    };
    EXPECT_EQ(references(), 1u);
    rig.pOptions->SetPropertyULONG32("Timer", 20);
    ASSERT_EQ(rig.pDriver->Init(nullptr, nullptr, nullptr, rig.pOptions, rig.pSink, nullptr, nullptr, nullptr), QZR_OK);
    // The Rig's own reference, one for each pre-sized stream and one for the timer. The number
    // changes with the number of pre-sized streams in the driver.
    EXPECT_EQ(references(), 1u + 256u + 1u);
    rig.pDriver->Close(1);
    EXPECT_EQ(references(), 1u);
}

TEST(FFDriverTest, ANuggetWriterCompletingEndsThePass)
{
    TempFile file("nugget.tst");
    Rig rig;
    rig.pOptions->SetPropertyULONG32("UseNuggetFormat", 1);
    FormatScript script;
    for (uint32_t t = 0; t < 1000; t += 100)
        script.packets.push_back({0, t, 2});
    rig.Script(script);
    auto* pWriter = new ffdriver_test::RecordingWriter(rig.pContext);
    pWriter->AddRef();
    // The writer reports its completion at the first packet, long before the ten scripted ones are
    // through.
    pWriter->completeOnFirstPacket = true;
    ASSERT_EQ(rig.pDriver->Init(nullptr, "out.tst", nullptr, rig.pOptions, rig.pSink, pWriter, nullptr, nullptr),
              QZR_OK);
    EXPECT_EQ(rig.pDriver->Drive(file.path.c_str(), nullptr), QZR_OK);
    // The exact number is left open, since packets already under way may still arrive; it only has
    // to be below the ten in the script.
    EXPECT_LT(rig.pSink->Count(SinkEvent::Packet), 10u);
    EXPECT_EQ(rig.pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(pWriter->log.back(), "Close");
    pWriter->Release();
}

TEST(FFDriverTest, TheServerOptionNeedsTheServerModeBuild)
{
    // Rig is not used here: its constructor calls InitContext without options, and the Server
    // option has to be present in that very call.
    FFDriver* pDriver = new FFDriver;
    pDriver->AddRef();
    IQZValues* pOptions = nullptr;
    // The options are needed before a context exists, so a factory of the test's own creates them.
    // It can go once the object is made.
    auto* pFactory = new CQZMiniCCF;
    pFactory->AddRef();
    pFactory->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&pOptions));
    pFactory->Release();
    pOptions->SetPropertyULONG32("Server", 1);
    ASSERT_EQ(pDriver->InitContext(1, nullptr, nullptr, 0, 0, pOptions), QZR_OK);
    IUnknown* pContext = nullptr;
    ASSERT_EQ(pDriver->GetContext(pContext), QZR_OK);
    // A server-mode context refuses the player faces.
    IUnknown* pPlayer = nullptr;
    // Server mode needs both the option and a build that supports it. Where kServerModeBuilt is
    // false the option has no effect on this query, and the player face is handed out.
    EXPECT_EQ(QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZPlayer, reinterpret_cast<void**>(&pPlayer))),
              !FFDriver::kServerModeBuilt);
    // The query may have been refused, in which case the pointer is still null.
    QZReleaseAndNull(pPlayer);
    pContext->Release();
    pOptions->Release();
    pDriver->Close(1);
    pDriver->Release();
}

// A final sink that records into a RecordingSink and runs a hook on every packet.
class HookedSink final : public IQZSourceInput {
public:
    // The recorder is kept as a plain pointer without a reference, so it must outlive this sink;
    // the hook's captures must do so too.
    HookedSink(RecordingSink* pRecorder, std::function<void()> onPacket)
        : m_pRecorder(pRecorder), m_onPacket(std::move(onPacket))
    {
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Only IUnknown and IQZSourceInput are offered.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceInput), QZ_QI_ENTRY(IQZSourceInput)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override
    {
        return m_pRecorder->OnFileHeader(status, pHeader);
    }
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override
    {
        return m_pRecorder->OnStreamHeader(status, pHeader);
    }
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStream) override
    {
        return m_pRecorder->OnStreamDone(status, unStream);
    }
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override
    {
        // The recorder comes first, so the hook already finds the current packet in the count: on
        // the second packet, Count returns 2.
        QZRESULT res = m_pRecorder->OnPacket(status, pPacket);
        m_onPacket();
        return res;
    }
    QZRESULT OnTermination(QZRESULT status) override { return m_pRecorder->OnTermination(status); }

private:
    // Private, so the sink can live only on the heap and is deleted through its reference count.
    virtual ~HookedSink() = default;
    RecordingSink* m_pRecorder;
    std::function<void()> m_onPacket;
};

// With a stage in the chain the packets start before the writer is ready: they wait in the
// queue and go to the writer, in order, once it is.
TEST(FFDriverTest, PacketsBeforeTheWriterIsReadyAreQueued)
{
    TempFile file("queue.tst");
    Rig rig;
    auto* pWriter = new ffdriver_test::RecordingWriter(rig.pContext);
    pWriter->AddRef();
    // The writer holds back its readiness until BecomeReady is called, so the packets get ahead of
    // it.
    pWriter->readyOnRequest = true;
    FormatScript script;
    for (uint32_t t = 0; t < 300; t += 100)
        script.packets.push_back({0, t, 2});
    rig.Script(script);
    // The sink sees each packet before the writer's turn: the writer gets ready as the
    // second packet passes, when the first one waits in the queue.
    auto* pSink = new HookedSink(rig.pSink, [&] {
        // The first packet finds the writer not ready and is queued. During the second, this runs
        // before the driver turns to the writer, so the queue has to be emptied ahead of the
        // current packet for 0@0 to come before 0@100.
        if (rig.pSink->Count(SinkEvent::Packet) == 2)
            pWriter->BecomeReady();
    });
    pSink->AddRef();
    auto* pStage = new CSourceHandler(rig.pContext);
    pStage->AddRef();
    // The list of extra stages ends with a null pointer.
    IQZSourceHandler* extras[] = {pStage, nullptr};
    ASSERT_EQ(rig.pDriver->Init(nullptr, "out.tst", nullptr, rig.pOptions, pSink, pWriter, extras, nullptr), QZR_OK);
    EXPECT_EQ(rig.pDriver->Drive(file.path.c_str(), nullptr), QZR_OK);
    EXPECT_EQ(pWriter->log, (std::vector<std::string>{"FileHeader", "StreamHeader", "Ready", "Packet 0@0",
                                                      "Packet 0@100", "Packet 0@200", "StreamDone 0", "Completed",
                                                      "Close"}));
    EXPECT_EQ(rig.pSink->Count(SinkEvent::Packet), 3u);
    // Closed here so that the driver is done with sink, stage and writer before the test gives up
    // its references to them.
    rig.pDriver->Close(1);
    pSink->Release();
    pStage->Release();
    pWriter->Release();
}

// The memory probes record nothing: the heap report shows zeros and no leaks.
TEST(FFDriverTest, TheHeapReportShowsEveryPhaseAndNoLeaks)
{
    TempFile file("heap.tst");
    const std::string logPath = TempName("heap.log");
    Rig rig;
    // Memory adds columns to the packet lines, and the leak options add the module report checked
    // at the end.
    for (const char* key : {"Memory", "Packet", "LeakAnalysis", "LeakDetails"})
        rig.pOptions->SetPropertyULONG32(key, 1);
    rig.pOptions->SetPropertyULONG32("Quiet", 0);
    rig.pOptions->SetPropertyULONG32("Header", 0);
    FormatScript script;
    script.packets = {{0, 0, 2}};
    rig.Script(script);
    EXPECT_EQ(rig.Drive(file.path, logPath.c_str()), QZR_OK);
    rig.pDriver->Close(1);
    const std::string log = ReadFile(logPath);
    // Unforced header lines are off with the Header bit cleared; forced ones stay.
    EXPECT_EQ(log.find("Begin Heap Usage Report"), std::string::npos);
    // The four columns after each phase name are all zero.
    const std::string zeros = " |        0 |        0 |        0 |        0\n";
    const std::string profile =
        "------ Heap Usage Profile (Client Use Only) " + std::string(35, '-') + "\n"
        "                Phase Completed | LeftUsed | Max Used | TotalUse | TotalMax\n"
        "--------------------------------|----------|----------|----------|---------\n"
        "  +-------Context Create & Init" + zeros + "  |             File Sys.Create" + zeros;
    EXPECT_NE(log.find(profile), std::string::npos);
    EXPECT_NE(log.find("---------------Context Shutdown" + zeros), std::string::npos);
    // The same packet line as in a plain packet log, with the M= columns added by the Memory
    // option. Both numbers are 0 here.
    EXPECT_NE(log.find("S=  0 T=        0 R=  0 L=F F=02 B=       8   M=      0,      0\n"), std::string::npos);
    EXPECT_NE(log.find("Module (A) Format Execution:\n No Leaks!\n"), std::string::npos);
    EXPECT_NE(log.find("Module (E) Core Context Object Leakage:           0 bytes\n"), std::string::npos);
    EXPECT_NE(log.find("Total Heap Balance Perfect - No Leaks!\n"), std::string::npos);
    std::remove(logPath.c_str());
}

TEST(FFDriverTest, VerboseDumpsBuffersAsHexAndCharacters)
{
    const std::string logPath = TempName("verbose.log");
    Rig rig;
    rig.pOptions->SetPropertyULONG32("Quiet", 0);
    rig.pOptions->SetPropertyULONG32("Verbose", 1);
    ASSERT_EQ(rig.pDriver->Init(logPath.c_str(), nullptr, nullptr, rig.pOptions, nullptr, nullptr, nullptr, nullptr),
              QZR_OK);
    IQZValues* pValues = pipeline_test::NewValues(rig.pContext);
    // 21 bytes: the letters A to S, the byte 1 and a T. The hex escape ends before the T, which is
    // not a hex digit.
    const std::string bytes = "ABCDEFGHIJKLMNOPQRS\x01T";
    SetBufferPropertyCCF(pValues, "Blob", reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<uint32_t>(bytes.size()), rig.pContext);
    rig.pDriver->OnStatus(QZR_OK, pValues);
    pValues->Release();
    rig.pDriver->Close(1);
    // A row holds 19 bytes, so the last two go to a second one. Its 17 empty places are filled
    // with three spaces each, which keeps the character column aligned, and the unprintable byte 1
    // is shown as a dot.
    const std::string expected =
        "Blob                     = <Buffer>\n"
        " 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 | ABCDEFGHIJKLMNOPQRS\n"
        " 01 54" + std::string(17 * 3, ' ') + " | .T\n";
    EXPECT_NE(ReadFile(logPath).find(expected), std::string::npos) << ReadFile(logPath);
    std::remove(logPath.c_str());
}

// The product has no file writer: an output name fails at the lookup, with the
// message for a single name or for a multi-write output.
TEST(FFDriverTest, AnOutputWithoutWritersEndsTheDriveAtTheLookup)
{
    TempFile file("nowriter.tst");
    struct Case {
        const char* output;
        const char* report;
    };
    // A bar in the output name separates several outputs. The report then names the whole text,
    // not the single part without a writer.
    const Case cases[] = {
        {"out.x", "Failed to find file writer for designated file: out.x"},
        {"a.x|b.y", "Failed to find all needed writers for designated multi-write output: a.x|b.y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        Rig rig;
        rig.Script(TwoStreams({{0, 0, 2}}));
        // Init accepts the output name; the search for a writer happens in Drive, so the failure
        // shows only there.
        ASSERT_EQ(rig.pDriver->Init(nullptr, c.output, nullptr, rig.pOptions, rig.pSink, nullptr, nullptr, nullptr),
                  QZR_OK);
        EXPECT_TRUE(QZ_FAILED(rig.pDriver->Drive(file.path.c_str(), nullptr)));
        EXPECT_EQ(rig.pDriver->GetDriveState(), 34);
        std::vector<std::string> reports = rig.pDriver->Reports();
        ASSERT_FALSE(reports.empty());
        // Only the last report is compared, so others may come before it.
        EXPECT_EQ(reports.back(), c.report);
        EXPECT_EQ(rig.pSink->Count(SinkEvent::Packet), 0u);
    }
}

// The four faces share one count; the scheduler and everything else come from the host
// context, and the last release closes the driver.
TEST(FFDriverTest, FacesShareOneObjectAndOtherInterfacesComeFromTheContext)
{
    // Rig is not used: its constructor already sets up the context and its destructor calls Close,
    // and this test needs a driver without either.
    FFDriver* pDriver = new FFDriver;
    pDriver->AddRef();
    void* pOut = nullptr;
    // Before InitContext there is no context to pass the question on to, so even interfaces that
    // are found further down are refused.
    EXPECT_EQ(pDriver->QueryInterface(IID_IQZScheduler, &pOut), QZR_NOINTERFACE);
    EXPECT_EQ(pDriver->QueryInterface(IID_IQZErrorMessages, &pOut), QZR_NOINTERFACE);
    IUnknown* pContext = nullptr;
    EXPECT_EQ(pDriver->GetContext(pContext), QZR_FAIL);

    ASSERT_EQ(pDriver->InitContext(0, nullptr, nullptr, 0, 0, nullptr), QZR_OK);
    IUnknown* pPrimary = nullptr;
    ASSERT_EQ(pDriver->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pPrimary)), QZR_OK);
    for (const GUID* iid : {&IID_IQZFormatResponse, &IID_IQZFileResponse}) {
        IUnknown* pFace = nullptr;
        ASSERT_EQ(pDriver->QueryInterface(*iid, reinterpret_cast<void**>(&pFace)), QZR_OK);
        IUnknown* pBack = nullptr;
        // By the COM identity rule, asking any face for IUnknown must give the same pointer. That
        // holds only if each face hands the query to the one object behind them.
        ASSERT_EQ(pFace->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pBack)), QZR_OK);
        EXPECT_EQ(pBack, pPrimary);
        pBack->Release();
        pFace->Release();
    }
    pPrimary->Release();
    // The writer monitor and the chain's sink are handed over as they are, never asked for: the
    // context answers for them, as for any other interface.
    for (const GUID* iid : {&IID_IQZFileWriterMonitor, &IID_IQZSourceInput}) {
        void* pFace = nullptr;
        // The pointer must also be null after the refusal, so that a caller checking only the
        // pointer is not misled.
        EXPECT_EQ(pDriver->QueryInterface(*iid, &pFace), QZR_NOINTERFACE);
        EXPECT_EQ(pFace, nullptr);
    }
    IQZScheduler* pScheduler = nullptr;
    EXPECT_EQ(pDriver->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&pScheduler)), QZR_OK);
    ASSERT_NE(pScheduler, nullptr);
    pScheduler->Release();
    IQZErrorMessages* pErrors = nullptr;
    EXPECT_EQ(pDriver->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&pErrors)), QZR_OK);
    QZReleaseAndNull(pErrors);
    EXPECT_EQ(pDriver->GetContext(pContext), QZR_OK);
    // The test's last reference to the context goes before the driver's. Init was not called, so
    // no callbacks hold the driver, and the Release below can reach zero.
    pContext->Release();
    // No Close: the last release ends the context too.
    EXPECT_EQ(pDriver->Release(), 0u);
}

// Stop from another thread while the drive's thread delivers a packet: the drive ends at its
// next wait and the later packets are not delivered.
TEST(FFDriverTest, AStopFromAnotherThreadEndsThePass)
{
    TempFile file("thread.tst");
    Rig rig;
    FormatScript script;
    // Answers come from the scheduler and not inside the calls, so the drive returns to its wait
    // between packets and can notice the stop there.
    script.deferred = true;
    for (uint32_t t = 0; t < 1000; t += 100)
        script.packets.push_back({0, t, 2});
    rig.Script(script);
    std::thread stopper;
    auto* pSink = new HookedSink(rig.pSink, [&] {
        // The count passes 3 only once, so just one thread is started; assigning to a thread that
        // is still joinable would end the program.
        if (rig.pSink->Count(SinkEvent::Packet) == 3) {
            stopper = std::thread([&] { rig.pDriver->Stop(); });
            // The drive's thread blocks here until Stop has returned. Stop must therefore not wait
            // for the drive to finish, or neither thread would go on.
            stopper.join();
        }
    });
    pSink->AddRef();
    ASSERT_EQ(rig.pDriver->Init(nullptr, nullptr, nullptr, rig.pOptions, pSink, nullptr, nullptr, nullptr), QZR_OK);
    EXPECT_EQ(rig.pDriver->Drive(file.path.c_str(), nullptr), QZR_OK);
    // The hook runs after the third packet has been recorded, so that one is in the trace and the
    // seven after it are not.
    EXPECT_EQ(rig.pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@100", "s0@200"}));
    EXPECT_EQ(rig.pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(rig.pDriver->GetDriveState(), 34);
    rig.pDriver->Close(1);
    pSink->Release();
}

}  // namespace
