// The plug-in front: its identity, claims and properties, the calls refused before a file is
// opened, and the reader's answers passed on to the engine's response.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/formats/asf/asf_file_format.h"
#include "framework/formats/asf/asf_reader_test_fakes.h"
#include "tests/support/engine/fake_file_format.h"

namespace {

// Owns a front made through the plug-in entry and a context that a test may hand to InitPlugin.
// The front starts without that context, so the refusals can be tested too.
struct FrontTestObject {
    FrontTestObject()
    {
        IUnknown* pUnknown = nullptr;
        EXPECT_EQ(ASFF_QZCREATEINSTANCE(&pUnknown), QZR_OK);
        // Goes back through IQZPlugin because that is the base QueryInterface answers IUnknown
        // with; a cast by another base would give a wrong address.
        pFront = static_cast<CASFFileFormatXPlatform*>(static_cast<IQZPlugin*>(pUnknown));
    }
    ~FrontTestObject()
    {
        static_cast<IQZPlugin*>(pFront)->Release();
        pContext->Release();
    }
    FrontTestObject(const FrontTestObject&) = delete;
    FrontTestObject& operator=(const FrontTestObject&) = delete;

    CASFFileFormatXPlatform* pFront = nullptr;
    AsfReaderTestContext* pContext = new AsfReaderTestContext;
};

// A new front has no context, reader or response, so each group of calls here meets a different
// null check.
TEST(AsfFileFormatFrontTest, CallsBeforeAFileIsOpenedAreRefused)
{
    EXPECT_EQ(ASFF_QZCREATEINSTANCE(nullptr), QZR_FAIL);
    FrontTestObject object;
    CASFFileFormatXPlatform& front = *object.pFront;
    IQZValues* pProperties = nullptr;
    // Refused for want of a context, not of a file: the next test gets the properties with no file
    // opened.
    EXPECT_EQ(front.GetProperties(pProperties), QZR_UNEXPECTED);
    EXPECT_EQ(front.GetFileHeader(), QZR_UNEXPECTED);
    EXPECT_EQ(front.GetStreamHeader(0), QZR_UNEXPECTED);
    EXPECT_EQ(front.GetPacket(0), QZR_UNEXPECTED);
    EXPECT_EQ(front.Seek(0), QZR_UNEXPECTED);
    EXPECT_EQ(front.Subscribe(0, 0), QZR_UNEXPECTED);
    EXPECT_EQ(front.Unsubscribe(0, 0), QZR_UNEXPECTED);
    // From here the calls run in the other direction, as a reader would make them, and fail
    // because no response is stored.
    EXPECT_EQ(front.InitDone(QZR_OK), QZR_UNEXPECTED);
    EXPECT_EQ(front.StreamDone(0), QZR_UNEXPECTED);
    EXPECT_EQ(front.SeekDone(QZR_OK), QZR_UNEXPECTED);
    EXPECT_EQ(front.FileHeaderReady(QZR_OK, nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(front.StreamHeaderReady(QZR_OK, nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(front.PacketReady(QZR_OK, nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(front.Advise(QZ_ADVISE_LINEAR), QZR_FAIL);
    EXPECT_TRUE(front.IsInterruptSafe());
    EXPECT_EQ(front.InitPlugin(nullptr), QZR_FAIL);
    IUnknown* pOther = nullptr;
    // The file response belongs to the reader, which talks to the file object itself; the front
    // must not offer it.
    EXPECT_EQ(front.QueryInterface(IID_IQZFileResponse, reinterpret_cast<void**>(&pOther)), QZR_NOINTERFACE);
    EXPECT_EQ(pOther, nullptr);
    EXPECT_EQ(front.QueryInterface(IID_IQZPlugin, nullptr), QZR_INVALID_PARAMETER);
}

TEST(AsfFileFormatFrontTest, IdentityClaimsAndProperties)
{
    FrontTestObject object;
    CASFFileFormatXPlatform& front = *object.pFront;
    bool bMultiple = false;
    const char* pszDescription = nullptr;
    const char* pszCopyright = nullptr;
    const char* pszURL = nullptr;
    uint32_t ulVersion = 0;
    EXPECT_EQ(front.GetPluginInfo(bMultiple, pszDescription, pszCopyright, pszURL, ulVersion), QZR_OK);
    EXPECT_TRUE(bMultiple);
    EXPECT_STREQ(pszDescription, "Tessolan Windows Media ASF File Format Plugin (implemented with WMF SDK 9.5)");
    // Written as a number and not as QZ_ASF_PLUGIN_VERSION, so that a change of the constant shows
    // up here.
    EXPECT_EQ(ulVersion, 0xA00024DDu);
    const char** ppMimeTypes = nullptr;
    const char** ppExtensions = nullptr;
    const char** ppOpenNames = nullptr;
    EXPECT_EQ(front.GetFileFormatInfo(ppMimeTypes, ppExtensions, ppOpenNames), QZR_OK);
    std::vector<std::string> mimeTypes;
    // The loop relies on the closing nullptr of the table, as an engine caller would.
    for (const char** pp = ppMimeTypes; *pp; ++pp)
        mimeTypes.push_back(*pp);
    // The real type, without a trailing blank.
    EXPECT_EQ(mimeTypes, (std::vector<std::string>{"application/vnd.ms-asf", "audio/x-ms-wma", "video/x-ms-wmv",
                                                   "video/x-ms-asf"}));
    std::vector<std::string> extensions;
    for (const char** pp = ppExtensions; *pp; ++pp)
        extensions.push_back(*pp);
    EXPECT_EQ(extensions, (std::vector<std::string>{"asf", "wma", "wmv"}));
    // GetProperties needs the context to make its value set and its text.
    ASSERT_EQ(front.InitPlugin(object.pContext->Get()), QZR_OK);
    IQZValues* pProperties = nullptr;
    ASSERT_EQ(front.GetProperties(pProperties), QZR_OK);
    // The 14 table entries in their order with 13 bars between them, none at the end.
    EXPECT_EQ(AsfReaderTestText(pProperties, "ClaimedSchemeExtensionPairs"),
              "mms|mmsu|mmst|rtspu|rtspt|rtsp|httpt|rtsp:asf|rtsp:wma|rtsp:wmv|rtspu:wma|rtspt:wma|rtspu:wmv|rtspt:wmv");
    pProperties->Release();
}

TEST(AsfFileFormatFrontTest, TheReadersAnswersReachTheEngineThroughTheFront)
{
    FrontTestObject object;
    CASFFileFormatXPlatform& front = *object.pFront;
    ASSERT_EQ(front.InitPlugin(object.pContext->Get()), QZR_OK);
    auto* pResponse = new engine_test::RecordingFormatResponse;
    pResponse->AddRef();
    auto* pRequest = new CQZRequest;
    pRequest->AddRef();
    pRequest->SetURL("file:///clip.wma");
    // Without a file object the response is kept and the call fails.
    EXPECT_EQ(front.InitFileFormat(pRequest, pResponse, nullptr), QZR_FAIL);
    // No reader exists yet, so this shows that the failed call above kept the response. It is also
    // the first of the two StreamDone calls counted at the end.
    EXPECT_EQ(front.StreamDone(3), QZR_OK);
    EXPECT_EQ(pResponse->Count("StreamDone"), 1);
    // A null request is refused before the stored response is touched.
    EXPECT_EQ(front.InitFileFormat(nullptr, pResponse, nullptr), QZR_INVALID_PARAMETER);

    // One audio stream with ASF number 1 and one data packet with a single 40-byte payload. The
    // engine sees the stream as number 0, which the calls below use.
    AsfFilePlan plan;
    plan.playDurationMs = 1000;
    plan.streams = {{asfguid::kAudioMedia, 1, AsfWaveFormat(0x161, 2, 44100, 16000, 1487, 16, AsfByteVector(10, 0))}};
    AsfPacketPlan packet;
    AsfPayloadPlan payload;
    payload.replicatedData = AsfReplicatedData(40, 10);
    payload.data = AsfByteVector(40, 1);
    packet.payloads = {payload};
    plan.packets = {packet};
    auto* pFile = new AsfReaderTestFile(AsfFile(plan));
    pFile->AddRef();
    // Nothing is pumped or waited for in this test, so the answers must arrive inside the calls
    // that ask for them.
    EXPECT_EQ(front.InitFileFormat(pRequest, pResponse, pFile), QZR_OK);
    // The reader's fixed answer, which shows that the call got past the front.
    EXPECT_EQ(front.Advise(QZ_ADVISE_LINEAR), QZR_ASF_ADVISE_ANSWER);
    EXPECT_EQ(front.GetFileHeader(), QZR_OK);
    EXPECT_EQ(front.GetStreamHeader(0), QZR_OK);
    // Comes before GetPacket because the reader hands out packets of subscribed sub-streams.
    EXPECT_EQ(front.Subscribe(0, 0), QZR_OK);
    EXPECT_EQ(front.GetPacket(0), QZR_OK);
    // The file holds one packet: the first request delivers it and this one meets the end, which
    // is answered with StreamDone.
    EXPECT_EQ(front.GetPacket(0), QZR_OK);
    EXPECT_EQ(pResponse->Count("InitDone"), 1);
    EXPECT_EQ(pResponse->Count("FileHeaderReady"), 1);
    EXPECT_EQ(pResponse->Count("StreamHeaderReady"), 1);
    ASSERT_EQ(pResponse->packets.size(), 1u);
    // The 10 given to AsfReplicatedData comes back as the packet's time.
    EXPECT_EQ(pResponse->packets[0].ulTime, 10u);
    // One from the direct call near the start and one from the end of the stream.
    EXPECT_EQ(pResponse->Count("StreamDone"), 2);
    EXPECT_EQ(front.Close(), QZR_OK);
    // Closing the front closes the reader, which closes the file object once.
    EXPECT_EQ(pFile->m_ulCloses, 1u);
    // The reader is gone after Close, so the front refuses requests as it did before a file was
    // opened.
    EXPECT_EQ(front.GetPacket(0), QZR_UNEXPECTED);
    pFile->Release();
    pRequest->Release();
    pResponse->Release();
}

}  // namespace
