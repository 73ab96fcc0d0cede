// The thumbnail service's source-input face, fed directly by a driver that stands in for the
// converter and stops feeding when the service stops it.
#include "framework/thumbnail/thumbnail_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

using Numbers = std::vector<std::pair<const char*, uint32_t>>;

// Feeds the service's faces with stream headers and packets from inside Drive, as the
// converter's synchronous pass does, until the service stops it.
class FeedingDriver final : public IQZDataTypeDriver2 {
public:
    // The context is kept without a reference, so it must outlive the driver; TearDown releases it
    // last for that reason.
    explicit FeedingDriver(IUnknown* pContext) : m_pContext(pContext) {}
    virtual ~FeedingDriver() { QZReleaseAndNull(m_pOptions); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZDataTypeDriver2), QZ_QI_ENTRY(IQZDataTypeDriver2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Open(const char*, uint32_t, const GUID*, uint32_t, IQZSourceHandler**, IQZValues* pOptions,
                  IQZDataTypeDriverResponse* pResponse, IQZSourceInput* pOutput) override
    {
        // One driver is opened once per Take, so the set from an earlier pass is given back first.
        // The reference taken on the new set lets a test read the options after the pass has
        // ended.
        QZReleaseAndNull(m_pOptions);
        m_pOptions = QZHeld(pOptions);
        // Both faces are kept uncounted. The service holds a reference on this driver, so a
        // counted pointer back would close a cycle and the service's count could not reach 0 in
        // TearDown.
        m_pResponse = pResponse;
        m_pOutput = pOutput;
        return QZR_OK;
    }
    QZRESULT Drive(const char* pszURL, const char*) override
    {
        m_url = pszURL ? pszURL : "";
        // Tests that loop over cases drive the same driver again; a flag left set by the previous
        // pass would hold back all the packets of the next one.
        m_bStopped = false;
        for (const Numbers& header : m_headers) {
            IQZValues* values = pipeline_test::NewValues(m_pContext);
            for (const auto& [name, value] : header)
                values->SetPropertyULONG32(name, value);
            m_pOutput->OnStreamHeader(QZR_OK, values);
            values->Release();
        }
        // Stop arrives from inside OnPacket, on the same call stack, so the flag is looked at
        // before each packet: the call in progress finishes and the next packet is not sent.
        for (size_t i = 0; i < m_packets.size() && !m_bStopped; ++i) {
            if (!m_packets[i]) {
                m_pOutput->OnPacket(QZR_OK, nullptr);
                continue;
            }
            IQZBuffer* buffer = nullptr;
            Bufferize(buffer, m_pContext, m_packets[i]->data(), static_cast<uint32_t>(m_packets[i]->size()));
            IQZPacket* packet = nullptr;
            CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), m_pContext);
            // The time follows the index in m_packets, null entries included: after a null packet
            // 0, packet 1 still has the time 100.
            packet->Set(buffer, static_cast<uint32_t>(100 * i), 1, 0, 0);
            buffer->Release();
            m_pOutput->OnPacket(QZR_OK, packet);
            // The driver's own reference goes as soon as OnPacket returns, so the service has to
            // copy or hold whatever it wants to keep.
            packet->Release();
        }
        // The notice comes before Drive returns, for a stopped pass too, and with QZR_OK even when
        // m_driveResult is a failure. A failed drive is therefore seen through the return value
        // alone.
        m_pResponse->OnTerminate(QZR_OK);
        return m_driveResult;
    }
    QZRESULT Stop() override
    {
        m_bStopped = true;
        ++m_stops;
        return QZR_OK;
    }
    QZRESULT Close() override { return QZR_OK; }
    QZRESULT Pause() override { return QZR_UNEXPECTED; }
    QZRESULT Resume() override { return QZR_UNEXPECTED; }

    std::vector<Numbers> m_headers;
    // One entry per packet, in order; none for a null packet. Packet i has the time 100 x i.
    std::vector<std::optional<std::vector<uint8_t>>> m_packets;
    QZRESULT m_driveResult = QZR_OK;
    IQZValues* m_pOptions = nullptr;
    std::string m_url;
    // Counts over the driver's whole life; Drive does not set it back to 0.
    int m_stops = 0;

private:
    IUnknown* m_pContext;
    IQZDataTypeDriverResponse* m_pResponse = nullptr;
    IQZSourceInput* m_pOutput = nullptr;
    bool m_bStopped = false;
};

// A service whose driver is the feeding one, with the framework's class factory.
class FedService final : public QZThumbnailService {
public:
    FedService(FeedingDriver* pDriver, IQZCommonClassFactory* pFactory)
    {
        // Filling the two inherited fields here takes the place of Init, so no converter is
        // created. Each pointer gets a reference that the service has to give back when it is
        // destroyed.
        m_pDriver = QZHeld<IQZDataTypeDriver2>(pDriver);
        m_pFactory = QZHeld(pFactory);
    }
};

// A packet of so many bytes, each the fill.
std::vector<uint8_t> Filled(size_t bytes, uint8_t fill)
{
    return std::vector<uint8_t>(bytes, fill);
}

class ThumbnailServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One reference per object belongs to the fixture. The counts checked in TearDown rely on
        // a new object starting at 0, so that this reference is the last one to go.
        m_pContext->AddRef();
        m_pFactory->AddRef();
        m_pDriver->AddRef();
        m_pService->AddRef();
    }
    void TearDown() override
    {
        std::free(m_info.pixels);
        // The service goes first because it holds the driver; only then can the driver's count
        // fall to 0, which shows that the service gave its reference back.
        EXPECT_EQ(m_pService->Release(), 0u);
        EXPECT_EQ(m_pDriver->Release(), 0u);
        m_pFactory->Close();
        m_pFactory->Release();
        m_pContext->Release();
    }

    QZRESULT Take(uint32_t ulTimeMs = 0)
    {
        // Pixels in a result come from malloc, hence free, which accepts null on the first call.
        // Clearing the record afterwards keeps a refused picture from showing the previous case's
        // size or pixels.
        std::free(m_info.pixels);
        m_info = {};
        m_pService->SetStartTime(ulTimeMs);
        return m_pService->GetThumbnailData("/media/clip.wmv", &m_info);
    }
    // n packets of w x h pixels, packet i filled with i.
    void Packets(size_t n, size_t bytes)
    {
        // The bytes argument is the size of one whole packet: a 2 x 1 picture at 4 bytes a pixel
        // takes 8.
        m_pDriver->m_packets.clear();
        for (size_t i = 0; i < n; ++i)
            m_pDriver->m_packets.push_back(Filled(bytes, static_cast<uint8_t>(i)));
    }

    // Members are initialised in the order of declaration: the driver needs the context, and the
    // service needs the driver and the factory, so these lines cannot be reordered freely.
    pipeline_test::TestContext* m_pContext = new pipeline_test::TestContext;
    QZCommonClassFactory* m_pFactory = new QZCommonClassFactory(nullptr);
    FeedingDriver* m_pDriver = new FeedingDriver(m_pContext);
    FedService* m_pService = new FedService(m_pDriver, m_pFactory);
    QZVideoThumbnailPicInfo m_info{};
};

TEST_F(ThumbnailServiceTest, TheDriveAsksForSynchronousRgb32VideoFromTheStartTime)
{
    m_pDriver->m_headers = {{{"Width", 2}, {"Height", 1}}};
    Packets(1, 8);
    ASSERT_EQ(Take(4321), QZR_OK);
    EXPECT_EQ(m_pDriver->m_url, "/media/clip.wmv");
    // Compared with the set the driver held at Open; StartTime must be the 4321 that Take passed
    // on through SetStartTime.
    const Numbers expected = {{"DecodeVideo", 1}, {"BlockFilter", 1},  {"ProcessTimeUnits", 100}, {"StartTime", 4321},
                              {"DecodeSource", 1}, {"Synchronous", 1}, {"ColorConvert", 5},       {"UseFileRecognition", 0}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(pipeline_test::NumberOf(m_pDriver->m_pOptions, name), value) << name;
}

TEST_F(ThumbnailServiceTest, PixelsComeBackInRedGreenBlueOrderAt32BitsWithTheirTimeAndDuration)
{
    m_pDriver->m_headers = {{{"Width", 2}, {"Height", 1}, {"BitsPerPixel", 24}, {"Duration", 9000}, {"Rotation", 90}}};
    // Two packets are on offer and the first must be the one kept, which gives the time 0 and a
    // single Stop.
    m_pDriver->m_packets = {std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}, Filled(8, 1)};
    ASSERT_EQ(Take(), QZR_OK);
    EXPECT_EQ(m_info.width, 2);
    EXPECT_EQ(m_info.height, 1);
    // The header's 24 is not passed on: the pixels handed out have four bytes each, so 2 x 1 x 4
    // gives the size 8.
    EXPECT_EQ(m_info.bitsPerPixel, 32);
    EXPECT_EQ(m_info.size, 8u);
    EXPECT_EQ(m_info.time, 0u);
    EXPECT_EQ(m_info.duration, 9000u);
    EXPECT_EQ(m_info.rotation, 90);
    ASSERT_NE(m_info.pixels, nullptr);
    // Bytes 0 and 2 of each pixel change places and byte 3 stays: 10, 20, 30, 40 becomes 30, 20,
    // 10, 40.
    EXPECT_EQ(std::vector<uint8_t>(m_info.pixels, m_info.pixels + 8),
              (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));
    EXPECT_EQ(m_pDriver->m_stops, 1);
}

TEST_F(ThumbnailServiceTest, ASourceThatCannotSeekGivesItsNinthPacket)
{
    struct Case {
        const char* name;
        Numbers flags;
        bool nullFirst;
        uint32_t time;
    };
    // The ninth packet has index 8 and so the time 800. NonSeekable 0 leaves the decision to
    // NonSeekableAtStart, while NonSeekable 2 gives the first packet even though the other flag is
    // 1.
    const std::vector<Case> cases = {
        {"seekable", {}, false, 0},
        {"non-seekable", {{"NonSeekable", 1}}, false, 800},
        {"a null packet counts", {{"NonSeekable", 1}}, true, 800},
        {"non-seekable at start", {{"NonSeekable", 0}, {"NonSeekableAtStart", 1}}, false, 800},
        {"another value", {{"NonSeekable", 2}, {"NonSeekableAtStart", 1}}, false, 0},
    };
    for (const Case& c : cases) {
        Numbers header = {{"Width", 1}, {"Height", 1}};
        header.insert(header.end(), c.flags.begin(), c.flags.end());
        m_pDriver->m_headers = {header};
        // Twelve packets are more than the nine needed, so the choice cannot come from the feed
        // running out.
        Packets(12, 4);
        if (c.nullFirst)
            m_pDriver->m_packets[0] = std::nullopt;
        ASSERT_EQ(Take(), QZR_OK) << c.name;
        EXPECT_EQ(m_info.time, c.time) << c.name;
        // Packet i is filled with i, so this proves that the pixels and the time come from the
        // same packet.
        EXPECT_EQ(static_cast<uint8_t>(m_info.pixels[0]), c.time / 100) << c.name;
    }
}

TEST_F(ThumbnailServiceTest, EveryStreamHeaderSetsTheSizeFromItsFrameSizeOrElseItsSize)
{
    struct Case {
        const char* name;
        std::vector<Numbers> headers;
        QZRESULT result;
        int32_t width;
        int32_t height;
    };
    // In "frame size first" both 2 x 2 and 4 x 1 need exactly the 16 bytes fed, so only the
    // reported width and height tell which pair was used. A later header without a size wipes the
    // earlier size, and the picture is refused.
    const std::vector<Case> cases = {
        {"frame width 0", {{{"FrameWidth", 0}, {"Width", 2}, {"FrameHeight", 0}, {"Height", 2}}}, QZR_OK, 2, 2},
        {"frame size first", {{{"FrameWidth", 2}, {"Width", 4}, {"FrameHeight", 2}, {"Height", 1}}}, QZR_OK, 2, 2},
        {"neither", {{{"Duration", 5}}}, QZR_FAIL, 0, 0},
        {"a later header without size", {{{"Width", 2}, {"Height", 2}}, {{"Duration", 5}}}, QZR_FAIL, 0, 0},
        {"a later header with size", {{{"Duration", 5}}, {{"Width", 2}, {"Height", 2}}}, QZR_OK, 2, 2},
    };
    for (const Case& c : cases) {
        m_pDriver->m_headers = c.headers;
        Packets(1, 16);
        EXPECT_EQ(Take(), c.result) << c.name;
        EXPECT_EQ(m_info.width, c.width) << c.name;
        EXPECT_EQ(m_info.height, c.height) << c.name;
        EXPECT_EQ(m_info.pixels != nullptr, c.result == QZR_OK) << c.name;
    }
}

TEST_F(ThumbnailServiceTest, PicturesThatAreShortOversizedEmptyOrFromAFailedDriveAreRefused)
{
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        size_t bytes;
        QZRESULT driveResult;
    };
    // Each case is meant to fail for one reason: 4 x 4 needs 64 bytes and gets 60, the 8193 cases
    // carry all their bytes, and the failed drive delivers a complete 2 x 2 picture.
    const std::vector<Case> cases = {
        {"short picture", 4, 4, 60, QZR_OK},
        {"wider than 8192", 8193, 1, 8193 * 4, QZR_OK},
        {"taller than 8192", 1, 8193, 8193 * 4, QZR_OK},
        // 65536 x 65536 x 4 is 0 in 32 bits.
        {"size wrapping in 32 bits", 65536, 65536, 16, QZR_OK},
        {"no bytes", 2, 2, 0, QZR_OK},
        {"failed drive", 2, 2, 16, QZR_FAIL},
    };
    for (const Case& c : cases) {
        m_pDriver->m_headers = {{{"Width", c.width}, {"Height", c.height}}};
        Packets(1, c.bytes);
        m_pDriver->m_driveResult = c.driveResult;
        EXPECT_EQ(Take(), QZR_FAIL) << c.name;
        EXPECT_EQ(m_info.pixels, nullptr) << c.name;
    }
    // The driver is shared with the loop above, so its result is put back before the accepted
    // case, which shows that a side of exactly 8192 is still allowed.
    m_pDriver->m_driveResult = QZR_OK;
    m_pDriver->m_headers = {{{"Width", 8192}, {"Height", 1}}};
    Packets(1, 8192 * 4);
    EXPECT_EQ(Take(), QZR_OK);

    EXPECT_EQ(m_pService->GetThumbnailData("/media/clip.wmv", nullptr), QZR_FAIL);
}

}  // namespace
