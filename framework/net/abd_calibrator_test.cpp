// The bandwidth probe over stand-in network services and a scheduler whose time-outs the test
// fires: settings and the server list, the exchange with its reply header and packets in any
// split, the estimate, and every outcome reported once to the sinks and always logged.
#include "framework/net/abd_calibrator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/interfaces/connection_bw_interfaces.h"
#include "framework/net/net_results.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "tests/support/probe_network_fakes.h"

namespace {

using probe_test::FakeProbeNetServices;
using probe_test::FakeProbeSocket;
using probe_test::kProbeReplyHeader;
using probe_test::ProbePacket;

// Keeps the callbacks entered; the test runs them.
class ManualScheduler final : public IQZScheduler {
public:
    virtual ~ManualScheduler()
    {
        for (auto& entry : entries)
            entry.second->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry table[] = {QZ_QI_UNKNOWN_ENTRY(IQZScheduler), QZ_QI_ENTRY(IQZScheduler)};
        return QIFind(table, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t ulMs) override
    {
        pCallback->AddRef();
        entries[++lastHandle] = pCallback;
        delays[lastHandle] = ulMs;
        return lastHandle;
    }
    uint32_t AbsoluteEnter(IQZCallback*, QZTimeval) override { return 0; }
    QZRESULT Remove(uint32_t ulHandle) override
    {
        const auto found = entries.find(ulHandle);
        if (found == entries.end())
            return QZR_FAIL;
        found->second->Release();
        entries.erase(found);
        return QZR_OK;
    }
    QZTimeval GetCurrentSchedulerTime() override { return {}; }
    // Runs every entry as if its time had come.
    void FireAll()
    {
        auto due = entries;
        entries.clear();
        for (auto& entry : due) {
            entry.second->Func();
            entry.second->Release();
        }
    }
    std::map<uint32_t, IQZCallback*> entries;
    std::map<uint32_t, uint32_t> delays;
    uint32_t lastHandle = 0;
};

class LineRecorder final : public IQZErrorMessages {
public:
    virtual ~LineRecorder() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry table[] = {QZ_QI_UNKNOWN_ENTRY(IQZErrorMessages), QZ_QI_ENTRY(IQZErrorMessages)};
        return QIFind(table, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Report(uint8_t unSeverity, QZRESULT, uint32_t ulUserCode, const char* pszText, const char*) override
    {
        lines.push_back(std::to_string(unSeverity) + "/" + std::to_string(ulUserCode) + " " + pszText);
        return QZR_OK;
    }
    IQZBuffer* GetErrorText(QZRESULT) override { return nullptr; }
    std::vector<std::string> lines;
};

class ProbeSink final : public IQZAutoBWCalibrationAdviseSink {
public:
    virtual ~ProbeSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry table[] = {QZ_QI_UNKNOWN_ENTRY(IQZAutoBWCalibrationAdviseSink),
                                    QZ_QI_ENTRY(IQZAutoBWCalibrationAdviseSink)};
        return QIFind(table, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AutoBWCalibrationStarted(const char* pszServer) override
    {
        started.push_back(pszServer);
        return QZR_OK;
    }
    QZRESULT AutoBWCalibrationDone(QZRESULT status, uint32_t ulBandwidth) override
    {
        done.emplace_back(status, ulBandwidth);
        return QZR_OK;
    }
    std::vector<std::string> started;
    std::vector<std::pair<QZRESULT, uint32_t>> done;
};

class ProbeContext final : public IUnknown {
public:
    // Made in order, each after what it asks the context for.
    ProbeContext()
    {
        factory = new QZCommonClassFactory(this);
        factory->AddRef();
        preferences = new FakePreferences;
        preferences->AddRef();
        scheduler = new ManualScheduler;
        scheduler->AddRef();
        messages = new LineRecorder;
        messages->AddRef();
        net = new FakeProbeNetServices(this);
        net->AddRef();
    }
    virtual ~ProbeContext() { Close(); }
    // The parts hold the context: letting them go first breaks the cycle.
    void Close()
    {
        if (factory)
            factory->Close();
        QZReleaseAndNull(net);
        QZReleaseAndNull(messages);
        QZReleaseAndNull(scheduler);
        QZReleaseAndNull(preferences);
        QZReleaseAndNull(factory);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry table[] = {
            {&IID_IUnknown, static_cast<IUnknown*>(this)},
            {&IID_IQZCommonClassFactory, factory},
            {&IID_IQZPreferences, preferences},
            {&IID_IQZScheduler, bScheduler ? scheduler : nullptr},
            {&IID_IQZErrorMessages, messages},
            {&IID_IQZNetServices, bNet ? net : nullptr},
        };
        return QIFind(table, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZCommonClassFactory* factory = nullptr;
    FakePreferences* preferences = nullptr;
    ManualScheduler* scheduler = nullptr;
    LineRecorder* messages = nullptr;
    FakeProbeNetServices* net = nullptr;
    bool bScheduler = true;
    bool bNet = true;
};

class ABDCalibratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context->AddRef();
        calibrator->AddRef();
        sink->AddRef();
        ASSERT_EQ(calibrator->AddAutoBWCalibrationSink(sink), QZR_OK);
    }
    void TearDown() override
    {
        calibrator->Release();
        sink->Release();
        context->Close();
        context->Release();
    }
    // Starts a probe on one server and brings it to the point where the request has gone.
    FakeProbeSocket* StartConnected(const char* pszServers = "127.0.0.1:8554")
    {
        context->preferences->SetText("AutoBWDetectionServers", pszServers);
        EXPECT_EQ(calibrator->StartAutoBWCalibration(), QZR_OK);
        context->net->Resolve(8554);
        FakeProbeSocket* socket = context->net->socket;
        EXPECT_NE(socket, nullptr);
        if (socket)
            socket->Event(QZ_SOCK_EVENT_CONNECT, QZR_OK);
        return socket;
    }
    // The packets 0..count-1 (payload 1200), each in its own buffer, the given time apart.
    void DeliverPackets(FakeProbeSocket* socket, uint32_t ulCount, uint32_t ulApartUs, int skipSequence = -1)
    {
        uint32_t ulStamp = 5000000;
        for (uint32_t sequence = 0, sent = 0; sent < ulCount; ++sequence) {
            if (static_cast<int>(sequence) == skipSequence)
                continue;
            socket->Deliver(ProbePacket(static_cast<uint8_t>(sequence), 1200), ulStamp);
            ulStamp += ulApartUs;
            ++sent;
        }
    }
    std::pair<QZRESULT, uint32_t> Outcome() const
    {
        return sink->done.size() == 1 ? sink->done[0] : std::make_pair(QZR_UNEXPECTED, 0u);
    }

    ProbeContext* context = new ProbeContext;
    QZABDCalibrator* calibrator = new QZABDCalibrator(context);
    ProbeSink* sink = new ProbeSink;
};

TEST(ABDServerText, PiecesAreTrimmedAndTheFirstSixteenKept)
{
    const auto servers = ParseABDServerText(" 10.0.0.1 , 10.0.0.2 : 8080 ,, 10.0.0.3:x");
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"10.0.0.1", 80}, {"10.0.0.2", 8080}, {"10.0.0.3", 0}};
    EXPECT_EQ(servers, expected);
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "h" + std::to_string(i) + ":" + std::to_string(i) + ",";
    const auto kept = ParseABDServerText(twenty);
    ASSERT_EQ(kept.size(), 16u);
    EXPECT_EQ(kept.back(), std::make_pair(std::string("h15"), 15u));
    EXPECT_TRUE(ParseABDServerText(" , ,").empty());
}

TEST_F(ABDCalibratorTest, SettingsComeFromPropertiesThenPreferences)
{
    IQZValues* properties = nullptr;
    ASSERT_EQ(CreateValuesCCF(properties, context), QZR_OK);
    SetCStringPropertyCCF(properties, "ABDServers", "from.property", context);
    properties->SetPropertyULONG32("AutoBWDetectionMode", 5);
    properties->SetPropertyULONG32("AutoBWDetectionPackets", 0x10C);
    properties->SetPropertyULONG32("AutoBWDetectionPacketSize", 800);
    context->preferences->SetText("AutoBWDetectionServers", "from.preference:81");
    ASSERT_EQ(calibrator->InitAutoBWCalibration(properties), QZR_OK);
    EXPECT_EQ(calibrator->Servers(), (std::vector<std::pair<std::string, uint32_t>>{{"from.preference", 81}}));
    EXPECT_EQ(calibrator->Mode(), 3) << "a property mode outside 1-3 is ignored";
    EXPECT_EQ(calibrator->PacketCount(), 12) << "the low 8 bits";
    EXPECT_EQ(calibrator->PacketSize(), 800u);
    properties->Release();

    auto* second = new QZABDCalibrator(context);
    second->AddRef();
    context->preferences->SetText("AutoBWDetectionMode", "5");
    context->preferences->SetText("AutoBWDetectionPackets", "40");
    ASSERT_EQ(second->InitAutoBWCalibration(nullptr), QZR_OK);
    EXPECT_EQ(second->Mode(), 5) << "a preference is taken as stored";
    EXPECT_EQ(second->PacketCount(), 30) << "more packets than the table holds are capped";
    EXPECT_EQ(second->RequestText(), "GET /ABD HTTP/1.0\r\nAccept: */*\r\nPragma: no-cache\r\nUser-Agent: 10.0.0.0\r\n"
                                     "AutoBWDetection: 1\r\nAutoBWDetectionMode: 5\r\nAutoBWDetectionPackets: 30\r\n"
                                     "AutoBWDetectionPacketSize: 1200\r\n\r\n");
    second->Release();
}

TEST_F(ABDCalibratorTest, StartsThatCannotRunTellNoSink)
{
    EXPECT_EQ(calibrator->StartAutoBWCalibration(), QZR_INVALID_PARAMETER) << "no server text";
    EXPECT_FALSE(calibrator->IsInitialised());
    context->preferences->SetText("AutoBWDetectionServers", " , ,");
    EXPECT_EQ(calibrator->StartAutoBWCalibration(), QZR_INVALID_PARAMETER) << "a list without entries";
    EXPECT_EQ(context->net->resolver, nullptr) << "nothing chosen, nothing looked up";

    auto* other = new QZABDCalibrator(context);
    other->AddRef();
    context->bNet = false;
    EXPECT_EQ(other->InitAutoBWCalibration(nullptr), QZR_INVALID_PARAMETER);
    context->bNet = true;
    context->net->makeResolver = false;
    context->preferences->SetText("AutoBWDetectionServers", "h");
    EXPECT_EQ(other->StartAutoBWCalibration(), QZR_FAIL);
    other->Release();
    EXPECT_TRUE(sink->started.empty());
    EXPECT_TRUE(sink->done.empty());
}

TEST_F(ABDCalibratorTest, AFullProbeSendsItsRequestAndReportsTheEstimate)
{
    struct Case {
        uint32_t apartUs;
        int skip;
        uint32_t kbps;
    };
    for (const Case c : {Case{15625, -1, 619}, Case{1000, -1, 9679}, Case{15625, 10, 619}}) {
        sink->done.clear();
        FakeProbeSocket* socket = StartConnected("127.0.0.1:8554");
        ASSERT_NE(socket, nullptr);
        EXPECT_EQ(context->net->resolver->node, "127.0.0.1");
        EXPECT_EQ(context->net->resolver->service, "8554");
        EXPECT_EQ(socket->options, (std::vector<std::pair<uint32_t, uint32_t>>{{12, 1200}, {32, 1}}));
        EXPECT_EQ(socket->selected, 0x33u);
        EXPECT_EQ(socket->connectPort, 8554);
        EXPECT_EQ(socket->written, calibrator->RequestText());
        socket->Deliver(kProbeReplyHeader, 0);
        DeliverPackets(socket, 30, c.apartUs, c.skip);
        EXPECT_EQ(Outcome(), std::make_pair(QZR_OK, c.kbps)) << c.apartUs << " skip " << c.skip;
        EXPECT_TRUE(socket->closed);
    }
    EXPECT_EQ(sink->started, (std::vector<std::string>{"127.0.0.1", "127.0.0.1", "127.0.0.1"}));
    EXPECT_EQ(context->messages->lines.back(), "7/1 ABDCalibrator: 0 619Kbps");
}

TEST_F(ABDCalibratorTest, RepliesAndPacketsSplitAnywhereAreTakenWhenWhole)
{
    FakeProbeSocket* socket = StartConnected();
    ASSERT_NE(socket, nullptr);
    const std::string header = kProbeReplyHeader;
    socket->Deliver(header.substr(0, header.size() - 3), 0);
    socket->Deliver(header.substr(header.size() - 3) + ProbePacket(0, 1200).substr(0, 7), 1000);
    socket->Deliver(ProbePacket(0, 1200).substr(7), 2000);
    // Two packets in one buffer share its stamp.
    socket->Deliver(ProbePacket(1, 1200) + ProbePacket(2, 1200).substr(0, 100), 10000);
    socket->Deliver(ProbePacket(2, 1200).substr(100), 20000);
    for (uint8_t sequence = 3; sequence < 30; ++sequence)
        socket->Deliver(ProbePacket(sequence, 1200), 20000 + 10000u * sequence);
    // 29 pairs, 35090 bytes in 8 + 10 + 30 + 26 x 10 ms.
    EXPECT_EQ(Outcome(), std::make_pair(QZR_OK, 911u));
}

TEST_F(ABDCalibratorTest, EveryOtherOutcomeEndsTheProbeOnce)
{
    struct Case {
        const char* name;
        std::function<void(FakeProbeSocket*)> act;
        QZRESULT status;
    };
    const Case cases[] = {
        {"404", [](FakeProbeSocket* s) { s->Deliver("HTTP/1.0 404 Not Found\r\n\r\n", 0); }, QZR_NOT_SUPPORTED},
        {"no detection field", [](FakeProbeSocket* s) { s->Deliver("HTTP/1.0 200 OK\n\n", 0); }, QZR_NOT_SUPPORTED},
        {"not a packet", [](FakeProbeSocket* s) { s->Deliver(std::string(kProbeReplyHeader) + "\x80\xFE", 0); },
         QZR_NOT_SUPPORTED},
        {"overflow",
         [](FakeProbeSocket* s) {
             s->Deliver(std::string(2000, 'x'), 0);
             s->Deliver(std::string(1000, 'x'), 0);
         },
         QZR_OUTOFMEMORY},
        {"one read past the queue", [](FakeProbeSocket* s) { s->Deliver(std::string(3000, 'x'), 0); },
         QZR_OUTOFMEMORY},
        // 2999 bytes fill the queue exactly: the header they end with is read, and refused.
        {"a full queue",
         [](FakeProbeSocket* s) {
             s->Deliver(std::string(2000, 'x'), 0);
             s->Deliver(std::string(997, 'x') + "\n\n", 0);
         },
         QZR_NOT_SUPPORTED},
        {"unstamped",
         [](FakeProbeSocket* s) {
             s->Deliver(kProbeReplyHeader, 0, false);
             for (uint8_t i = 0; i < 30; ++i)
                 s->Deliver(ProbePacket(i, 1200), 0, false);
         },
         QZR_FAIL},
        {"closed", [](FakeProbeSocket* s) { s->Event(QZ_SOCK_EVENT_CLOSE, QZR_OK); }, QZR_SERVER_DISCONNECTED},
        {"read failure",
         [](FakeProbeSocket* s) {
             s->readResult = QZR_NET_READ;
             s->Event(QZ_SOCK_EVENT_READ, QZR_OK);
         },
         QZR_NET_READ},
    };
    for (const Case& c : cases) {
        sink->done.clear();
        FakeProbeSocket* socket = StartConnected();
        ASSERT_NE(socket, nullptr);
        c.act(socket);
        EXPECT_EQ(Outcome(), std::make_pair(c.status, 0u)) << c.name;
        EXPECT_TRUE(socket->closed) << c.name;
        EXPECT_TRUE(context->scheduler->entries.empty()) << c.name << ": the time-out is gone";
    }

    // A failed connect, lookup or socket option.
    sink->done.clear();
    context->preferences->SetText("AutoBWDetectionServers", "h");
    ASSERT_EQ(calibrator->StartAutoBWCalibration(), QZR_OK);
    context->net->Resolve(80);
    context->net->socket->Event(QZ_SOCK_EVENT_CONNECT, QZR_SOCK_CONNREFUSED);
    ASSERT_EQ(calibrator->StartAutoBWCalibration(), QZR_OK);
    context->net->resolver->response->GetAddrInfoDone(QZR_INVALID_HOST, 0, nullptr);
    context->net->failingOption = 32;
    ASSERT_EQ(calibrator->StartAutoBWCalibration(), QZR_OK);
    context->net->Resolve(80);
    EXPECT_EQ(sink->done, (std::vector<std::pair<QZRESULT, uint32_t>>{
                              {QZR_NET_CONNECT, 0}, {QZR_INVALID_HOST, 0}, {QZR_FAIL, 0}}));
}

TEST_F(ABDCalibratorTest, TimeOutsSecondStartsStopsAndSinks)
{
    EXPECT_EQ(calibrator->AddAutoBWCalibrationSink(sink), QZR_OK);
    EXPECT_EQ(calibrator->AddAutoBWCalibrationSink(nullptr), QZR_INVALID_PARAMETER);
    FakeProbeSocket* socket = StartConnected();
    ASSERT_NE(socket, nullptr);
    ASSERT_EQ(context->scheduler->entries.size(), 1u);
    EXPECT_EQ(context->scheduler->delays.begin()->second, 10000u);
    EXPECT_EQ(calibrator->StartAutoBWCalibration(), QZR_WOULD_BLOCK);
    context->scheduler->FireAll();
    EXPECT_EQ(sink->done, (std::vector<std::pair<QZRESULT, uint32_t>>{{QZR_TIMEOUT, 0}})) << "told once";
    EXPECT_EQ(context->messages->lines.back(), "7/1 ABDCalibrator: 2147746418 0Kbps");
    EXPECT_EQ(sink->started.size(), 1u);

    calibrator->StopAutoBWCalibration();
    EXPECT_EQ(context->messages->lines.back(), "7/1 ABDCalibrator: 2147500036 0Kbps");
    EXPECT_EQ(sink->done.size(), 1u) << "a stop while idle tells no sink";

    ASSERT_EQ(calibrator->StartAutoBWCalibration(), QZR_OK);
    calibrator->StopAutoBWCalibration();
    EXPECT_EQ(sink->done.back(), std::make_pair(QZR_ABORT, 0u));
    calibrator->RemoveAutoBWCalibrationSink(sink);
    ASSERT_EQ(calibrator->StartAutoBWCalibration(), QZR_OK);
    calibrator->StopAutoBWCalibration();
    EXPECT_EQ(sink->done.size(), 2u);
}

}  // namespace
