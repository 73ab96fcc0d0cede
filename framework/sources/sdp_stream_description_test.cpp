/*
 * Drives the SDP plug-in both directly and through the runtime's creator hook, with small COM
 * doubles in place of the player, the upgrade collection, the context and the rule source. The
 * fixture installs the hook, turns SDP text into headers in Describe and keeps them for the tests
 * to read by property name. Its destructor releases them, removes the hook and checks that no
 * plug-in object is left, so a test must release what it makes itself. The last test also needs
 * the ffmpeg program and the shared media fixtures.
 */
#include "framework/sources/sdp_stream_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/asm/subscription_vars.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/sources/sdp_test_helpers.h"
#include "tests/support/media_fixtures.h"

namespace {

// Records the components asked for.
class RecordingUpgradeCollection final : public IQZUpgradeCollection {
public:
    virtual ~RecordingUpgradeCollection() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZUpgradeCollection), QZ_QI_ENTRY(IQZUpgradeCollection)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Add(uint32_t ulKind, IQZBuffer* pName, uint32_t ulFirst, uint32_t ulSecond) override
    {
        const char* pData = reinterpret_cast<const char*>(pName->GetBuffer());
        // Copies the bytes with their full size, terminator included, so the record outlives the
        // buffer and tests can check the exact length.
        m_requests.emplace_back(ulKind, std::string(pData, pName->GetSize()), ulFirst, ulSecond);
        return QZR_OK;
    }
    // Kind, name and the two numbers of each Add, in the order of the calls.
    std::vector<std::tuple<uint32_t, std::string, uint32_t, uint32_t>> m_requests;
};

// A player that answers only its upgrade collection.
class SdpUpgradingPlayer final : public IQZPlayer {
public:
    // Borrows the collection without taking a reference, so the test must keep it alive for as
    // long as the player may be asked.
    explicit SdpUpgradingPlayer(RecordingUpgradeCollection* pCollection) : m_pCollection(pCollection) {}
    virtual ~SdpUpgradingPlayer() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Passing the query on hands out the collection's own pointer and reference count, so the
        // caller's Release reaches the collection and not the player.
        if (IsEqualGUID(iid, IID_IQZUpgradeCollection))
            return m_pCollection->QueryInterface(iid, out);
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlayer), QZ_QI_ENTRY(IQZPlayer)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetClientEngine(IUnknown*&) override { return QZR_NOTIMPL; }
    // Fixed answers that only complete the interface; the upgrade path asks the player for nothing
    // but its collection.
    bool IsDone() override { return false; }
    bool IsLive() override { return false; }
    uint32_t GetCurrentPlayTime() override { return 0; }
    QZRESULT OpenURL(const char*) override { return QZR_NOTIMPL; }
    QZRESULT Begin() override { return QZR_NOTIMPL; }
    QZRESULT Stop() override { return QZR_NOTIMPL; }
    QZRESULT Pause() override { return QZR_NOTIMPL; }
    QZRESULT Seek(uint32_t) override { return QZR_NOTIMPL; }
    uint16_t GetSourceCount() override { return 0; }
    QZRESULT GetSource(uint16_t, IUnknown*&) override { return QZR_NOTIMPL; }
    QZRESULT SetClientContext(IUnknown*) override { return QZR_NOTIMPL; }
    QZRESULT GetClientContext(IUnknown*&) override { return QZR_NOTIMPL; }
    QZRESULT AddAdviseSink(IQZClientAdviseSink*) override { return QZR_NOTIMPL; }
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink*) override { return QZR_NOTIMPL; }

private:
    RecordingUpgradeCollection* m_pCollection;
};

// A class factory that may also answer with a player, or with an upgrade collection itself.
class SdpPlayerContext final : public CQZMiniCCF {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Both pointers start null, so a plain context answers only what CQZMiniCCF does. A test
        // sets one to add an interface and nulls it again afterwards.
        if (m_pPlayer && IsEqualGUID(iid, IID_IQZPlayer))
            return m_pPlayer->QueryInterface(iid, out);
        if (m_pCollection && IsEqualGUID(iid, IID_IQZUpgradeCollection))
            return m_pCollection->QueryInterface(iid, out);
        return CQZMiniCCF::QueryInterface(iid, out);
    }
    // Borrowed like the collection below: the test that sets a pointer keeps the reference, and
    // nothing is released here.
    IQZPlayer* m_pPlayer = nullptr;
    IQZUpgradeCollection* m_pCollection = nullptr;
};

// Records the rule changes asked of a source.
class SdpRecordingSource final : public IQZASMSource {
public:
    virtual ~SdpRecordingSource() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZASMSource), QZ_QI_ENTRY(IQZASMSource)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Subscribe(uint16_t unStream, uint16_t unRule) override
    {
        // Only subscriptions are kept, as pairs of stream and rule. Unsubscribe succeeds without a
        // trace, so the expected lists hold additions alone.
        m_subscribed.emplace_back(unStream, unRule);
        return QZR_OK;
    }
    QZRESULT Unsubscribe(uint16_t, uint16_t) override { return QZR_OK; }
    std::vector<std::pair<uint16_t, uint16_t>> m_subscribed;
};

// Holds one context and the headers of the latest Describe. GoogleTest makes a new fixture object
// for each test, so the creator hook is installed and removed around every one of them.
class SdpStreamDescriptionTest : public ::testing::Test {
protected:
    SdpStreamDescriptionTest()
    {
        // The fixture's own reference, given back in the destructor.
        m_pContext->AddRef();
        SDPInstallStreamDescriptionCreator();
    }
    ~SdpStreamDescriptionTest() override
    {
        // Everything the fixture holds goes before the count is read, so an object still alive at
        // that point is a leaked reference and fails the test that just ran.
        ReleaseHeaders();
        QZSetStreamDescriptionCreator(nullptr);
        m_pContext->Release();
        EXPECT_EQ(CSDPStreamDescription::LiveObjects(), 0);
    }

    // Clears the list after releasing, so Describe and the destructor can both call this without
    // releasing a header twice.
    void ReleaseHeaders()
    {
        for (IQZValues* pHeader : m_headers)
            pHeader->Release();
        m_headers.clear();
    }

    // The description through the runtime's creator hook, initialised with the context.
    QZRESULT Describe(const std::string& text, IUnknown* pContext = nullptr)
    {
        // Done before anything can fail, so after a failed call the list is empty and does not
        // show the headers of an earlier description.
        ReleaseHeaders();
        IQZStreamDescription* pDescription =
            QZStreamDescriptionHelper::GetInstance(pContext ? pContext : m_pContext, nullptr);
        // ASSERT macros return without a value and cannot be used in a function that returns a
        // result, so the test below does the early exit.
        EXPECT_NE(pDescription, nullptr);
        if (!pDescription)
            return QZR_FAIL;
        IQZBuffer* pText = SdpTestText(text);
        uint16_t usCount = 0;
        IQZValues** ppValues = nullptr;
        QZRESULT result = pDescription->GetValues(pText, usCount, ppValues);
        // On success the caller owns the array and a reference to each header. The pointers move
        // into m_headers, to be released later, and only the array is freed here.
        if (QZ_SUCCEEDED(result)) {
            m_headers.assign(ppValues, ppValues + usCount);
            delete[] ppValues;
        }
        pText->Release();
        pDescription->Release();
        return result;
    }

    SdpPlayerContext* m_pContext = new SdpPlayerContext;
    // Index 0 is the file header, so the header of stream n is at n + 1.
    std::vector<IQZValues*> m_headers;
};

TEST_F(SdpStreamDescriptionTest, InterfacesAndPluginInfo)
{
    IUnknown* pObject = nullptr;
    ASSERT_EQ(SDP_QZCREATEINSTANCE(&pObject), QZR_OK);
    // Counts this object alone; one left over from an earlier test would show here.
    EXPECT_EQ(CSDPStreamDescription::LiveObjects(), 1);
    const GUID iids[] = {IID_IUnknown, IID_IQZPlugin, IID_IQZStreamDescription, IID_IQZPayloadFormatInfo,
                         IID_IQZDescriptionOptions};
    for (const GUID& iid : iids) {
        IUnknown* pInterface = nullptr;
        EXPECT_EQ(pObject->QueryInterface(iid, reinterpret_cast<void**>(&pInterface)), QZR_OK);
        // Stops the test before Release is called through a null pointer.
        ASSERT_NE(pInterface, nullptr);
        pInterface->Release();
    }
    // Starts non-null, so the check after the query proves that a refused interface clears the
    // output.
    void* pNone = &pObject;
    EXPECT_EQ(pObject->QueryInterface(IID_IQZValues, &pNone), QZR_NOINTERFACE);
    EXPECT_EQ(pNone, nullptr);
    EXPECT_EQ(IID_IQZStreamDescription.Data1, 0x00001900u);

    // Goes back the way the creator came, through IQZPlugin; a direct static_cast from IUnknown
    // would not compile, as the class has four such bases.
    auto* pPlugin = static_cast<CSDPStreamDescription*>(static_cast<IQZPlugin*>(pObject));
    bool bMultiple = false;
    const char* pszDescription = nullptr;
    const char* pszCopyright = nullptr;
    const char* pszMoreInfo = nullptr;
    uint32_t ulVersion = 0;
    // The identity is asked through the plug-in interface, as a plug-in handler asks it.
    IQZPlugin* pFace = nullptr;
    ASSERT_EQ(pObject->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&pFace)), QZR_OK);
    EXPECT_EQ(pFace->GetPluginInfo(bMultiple, pszDescription, pszCopyright, pszMoreInfo, ulVersion), QZR_OK);
    pFace->Release();
    EXPECT_TRUE(bMultiple);
    EXPECT_STREQ(pszDescription, "Tessolan SDP Stream Description Plugin");
    EXPECT_STREQ(pszCopyright, "");
    EXPECT_EQ(ulVersion, 0xA0000201u);
    const char* pszMimeType = nullptr;
    EXPECT_EQ(pPlugin->GetStreamDescriptionInfo(pszMimeType), QZR_OK);
    EXPECT_STREQ(pszMimeType, "application/sdp");

    // Without a class factory there is nothing to parse with.
    SdpRecordingSource* pNoFactory = new SdpRecordingSource;
    pNoFactory->AddRef();
    // The recording source answers only IUnknown and IQZASMSource, so the query for a class
    // factory fails.
    EXPECT_EQ(pPlugin->InitPlugin(pNoFactory), QZR_FAIL);
    EXPECT_EQ(pPlugin->InitPlugin(nullptr), QZR_FAIL);
    // The plug-in kept this context although InitPlugin failed, and the null call returned before
    // letting it go. The source therefore lives until pObject is released.
    pNoFactory->Release();
    pObject->Release();
}

TEST_F(SdpStreamDescriptionTest, PayloadQuestionsAndOptions)
{
    IUnknown* pObject = nullptr;
    ASSERT_EQ(SDP_QZCREATEINSTANCE(&pObject), QZR_OK);
    auto* pPlugin = static_cast<CSDPStreamDescription*>(static_cast<IQZPlugin*>(pObject));
    for (const auto& [ulType, bSupported] : std::vector<std::pair<uint32_t, bool>>{
             {0, true}, {34, true}, {13, false}, {19, false}, {96, false}}) {
        // 13 and 19 are empty rows inside the static range, and 96 is past its end.
        EXPECT_EQ(pPlugin->IsPayloadSupported(ulType), bSupported) << ulType;
    }
    uint32_t ulRTP = 7;
    uint32_t ulFramework = 7;
    EXPECT_EQ(pPlugin->GetTimestampConversionFactors(10, ulRTP, ulFramework), QZR_OK);
    EXPECT_EQ(ulRTP, 441u);
    EXPECT_EQ(ulFramework, 10u);
    // An unknown type is no error: the call succeeds and must overwrite the 441 and 10 of the call
    // before with zeros.
    EXPECT_EQ(pPlugin->GetTimestampConversionFactors(96, ulRTP, ulFramework), QZR_OK);
    EXPECT_EQ(ulRTP, 0u);
    EXPECT_EQ(ulFramework, 0u);
    EXPECT_TRUE(pPlugin->IsTimestampDeliverable(34));
    EXPECT_FALSE(pPlugin->IsTimestampDeliverable(96));

    IQZBuffer* pValue = SdpTestText("1");
    // A second pointer to the same buffer without a reference of its own, so nothing leaks when
    // GetDescription nulls it.
    IQZBuffer* pDescription = pValue;
    EXPECT_EQ(pPlugin->GetDescription(0, nullptr, pDescription), QZR_UNEXPECTED);
    EXPECT_EQ(pDescription, nullptr);
    auto* pUnterminated = new CQZBuffer;
    pUnterminated->AddRef();
    // Two bytes without the literal's terminator, so SetOption finds no zero byte and gives
    // QZR_UNEXPECTED.
    pUnterminated->Set(reinterpret_cast<const uint8_t*>("ab"), 2);
    EXPECT_EQ(pPlugin->SetOption(nullptr, pValue), QZR_POINTER);
    EXPECT_EQ(pPlugin->SetOption("UseOldEOL", nullptr), QZR_POINTER);
    EXPECT_EQ(pPlugin->SetOption("UseOldEOL", pUnterminated), QZR_UNEXPECTED);
    // Name and value both pass the checks, which shows that a well-formed option is still refused,
    // with a different code from the malformed ones.
    EXPECT_EQ(pPlugin->SetOption("AbsoluteBaseURL", pValue), QZR_FAIL);
    IQZBuffer* pOut = pValue;
    // Asked before InitPlugin on purpose: without a class factory the answer is QZR_UNEXPECTED,
    // and the same question after it gives QZR_FAIL.
    EXPECT_EQ(pPlugin->GetOption("SessionGUID", pOut), QZR_UNEXPECTED) << "not initialised";
    EXPECT_EQ(pPlugin->GetOption(nullptr, pOut), QZR_POINTER);
    EXPECT_EQ(pPlugin->InitPlugin(m_pContext), QZR_OK);
    EXPECT_EQ(pPlugin->GetOption("SessionGUID", pOut), QZR_FAIL);
    EXPECT_EQ(pOut, nullptr);
    pUnterminated->Release();
    pValue->Release();
    pObject->Release();
}

TEST_F(SdpStreamDescriptionTest, HeadersOfEveryMediaDescription)
{
    // There is no rtpmap line, so the video/H263 expected below has to follow from payload type 34
    // itself.
    ASSERT_EQ(Describe("v=0\r\ns=Two\r\nm=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 34\r\n"), QZR_OK);
    ASSERT_EQ(m_headers.size(), 3u);
    // Streams count from 0, so the second m= line is stream 1.
    EXPECT_EQ(SdpTestNumber(m_headers[2], "StreamNumber"), 1u);
    EXPECT_EQ(SdpTestString(m_headers[2], "MimeType"), "video/H263");
    // Another v= value is a plain failure and not a request for an upgrade.
    EXPECT_EQ(Describe("v=1\r\n"), QZR_FAIL);
}

TEST_F(SdpStreamDescriptionTest, NewerDescriptionsFileAnUpgradeRequest)
{
    // 2952790016 is 0xB0000000, above the plug-in's own 0xA0000201, so the text calls for a newer
    // one.
    const std::string text = "v=0\r\na=SdpplinVersion:2952790016\r\nm=audio 0 RTP/AVP 0\r\n";
    // The context has no player yet, so Update finds no collection and counts that as success; the
    // caller still sees the upgrade code.
    EXPECT_EQ(Describe(text), QZR_REQUEST_UPGRADE) << "inert without a collection";

    auto* pCollection = new RecordingUpgradeCollection;
    pCollection->AddRef();
    auto* pPlayer = new SdpUpgradingPlayer(pCollection);
    pPlayer->AddRef();
    m_pContext->m_pPlayer = pPlayer;
    EXPECT_EQ(Describe(text), QZR_REQUEST_UPGRADE);
    // The context only borrows the player, so the pointer is cleared before the player is
    // released.
    m_pContext->m_pPlayer = nullptr;
    // The request goes to the player's collection only, never to one the context offers itself.
    m_pContext->m_pCollection = pCollection;
    // Payload type 19 is an empty row of the static table and has no rtpmap here, which also ends
    // in an upgrade code. With the player gone, no second request may be recorded.
    EXPECT_EQ(Describe("v=0\r\nm=audio 0 RTP/AVP 19\r\n"), QZR_REQUEST_UPGRADE);
    m_pContext->m_pCollection = nullptr;
    using Request = std::tuple<uint32_t, std::string, uint32_t, uint32_t>;
    // The explicit length takes in the terminator: 15 characters and a zero are the 16 bytes that
    // Update sends. A single entry shows that only the middle one of the three calls filed a
    // request.
    const Request request{0, std::string("application/sdp", 16), 0, 0};
    EXPECT_EQ(pCollection->m_requests, (std::vector<Request>{request}));
    pPlayer->Release();
    pCollection->Release();
}

TEST_F(SdpStreamDescriptionTest, HeadersMergeTheirDescriptionThroughThePlugin)
{
    IQZValues* pHeader = nullptr;
    ASSERT_EQ(m_pContext->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&pHeader)), QZR_OK);
    IQZBuffer* pSdp = SdpTestText("v=0\r\ns=Merged\r\na=range:npt=0-12\r\nm=audio 0 RTP/AVP 0\r\n");
    pHeader->SetPropertyCString("SDPData", pSdp);
    // The test's reference goes before the merge, so the merge has to work from what the header
    // keeps.
    pSdp->Release();
    EXPECT_EQ(QZStreamDescriptionHelper::ParseAndMergeSDPData(m_pContext, pHeader), QZR_OK);
    EXPECT_EQ(SdpTestBytes(pHeader, "Title"), "Merged");
    // The npt range is in seconds and Duration in milliseconds: 12 × 1000 = 12000.
    EXPECT_EQ(SdpTestNumber(pHeader, "Duration"), 12000u);
    EXPECT_EQ(SdpTestNumber(pHeader, "StreamCount"), 1u);
    pHeader->Release();
}

TEST_F(SdpStreamDescriptionTest, SourceSubscribesTheRulesItsBooksGive)
{
    // The file's book gives each stream its share; each stream's book picks its rules.
    ASSERT_EQ(Describe("v=0\r\ns=Rates\r\n"
                       "a=ASMRuleBook:string;\"#($Bandwidth>=32000),Stream0Bandwidth=48000,Stream1Bandwidth=16000;"
                       "#($Bandwidth<32000),Stream0Bandwidth=6000,Stream1Bandwidth=2000;\"\r\n"
                       "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                       "a=ASMRuleBook:string;\"#($Bandwidth<20000),AverageBandwidth=6000;"
                       "#($Bandwidth>=20000),AverageBandwidth=48000;\"\r\n"
                       "m=audio 0 RTP/AVP 0\r\n"),
              QZR_OK);
    ASSERT_EQ(m_headers.size(), 3u);
    // The audio description states no book, yet its header has one with two rules, whose 32000
    // each add up to the 64000 of payload type 0.
    EXPECT_EQ(SdpTestString(m_headers[2], "ASMRuleBook"),
              "marker=0,AverageBandwidth=32000;marker=1,AverageBandwidth=32000;");

    auto* pSource = new SdpRecordingSource;
    pSource->AddRef();
    const uint16_t usCount = static_cast<uint16_t>(m_headers.size());
    using Subscriptions = std::vector<std::pair<uint16_t, uint16_t>>;
    EXPECT_EQ(QZASMSubscribeSourceToBandwidth(m_pContext, m_headers.data(), usCount, 64000, pSource, true), QZR_OK);
    // 64000 meets the file's first rule, which gives stream 0 a share of 48000. That is at least
    // 20000, so its rule 1 is taken. Stream 1's rules carry no condition, so both are subscribed.
    EXPECT_EQ(pSource->m_subscribed, (Subscriptions{{0, 1}, {1, 0}, {1, 1}}));
    pSource->m_subscribed.clear();
    EXPECT_EQ(QZASMSubscribeSourceToBandwidth(m_pContext, m_headers.data(), usCount, 8000, pSource, true), QZR_OK);
    // 8000 falls under the file's second rule. Stream 0 now gets 6000, below 20000, so its rule 0
    // is taken, while stream 1 keeps both rules.
    EXPECT_EQ(pSource->m_subscribed, (Subscriptions{{0, 0}, {1, 0}, {1, 1}}));
    pSource->Release();

    uint32_t ulCount = 0;
    // Called with a null array first to learn the count, then again with room for that many
    // values.
    EXPECT_EQ(QZASMGetSourceBwThresholdInfo(m_pContext, m_headers.data(), usCount, nullptr, ulCount), QZR_OK);
    std::vector<float> thresholds(ulCount);
    EXPECT_EQ(QZASMGetSourceBwThresholdInfo(m_pContext, m_headers.data(), usCount, thresholds.data(), ulCount), QZR_OK);
    // Cuts the list to the count that the second call reports, so unused places are not compared.
    thresholds.resize(ulCount);
    // 32000 is where the file's book changes its shares. The 20000 in stream 0's book is measured
    // against that share and is not expected as a threshold.
    EXPECT_EQ(thresholds, (std::vector<float>{0, 32000}));
}

// SDP of the shared fixtures as the ffmpeg command line writes it for RTP, made once.
std::string FfmpegSdp(MediaFixture fixture, const char* pszMaps)
{
    const std::string input = mediaFixturePath(fixture);
    // A missing fixture is passed on as empty text for the calling test to judge.
    if (input.empty())
        return {};
    const std::string output = input + ".sdp";
    // The result is kept beside the fixture and reused by later runs. Its name depends on the
    // fixture alone, so after a change to the ffmpeg options the old .sdp file has to be deleted,
    // and two calls for one fixture would share the first one's text.
    if (!std::filesystem::exists(output)) {
        // -nostdin and -y keep ffmpeg from waiting for an answer in an unattended run.
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + input + "' " + pszMaps +
                                    " -sdp_file '" + output + "'";
        if (std::system(command.c_str()) != 0) {
            // Records the failure but lets the function go on to return a value, which the fatal
            // macros would not allow here.
            ADD_FAILURE() << "could not write SDP: " << command;
            return {};
        }
    }
    std::ifstream file(output);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(SdpStreamDescriptionTest, DescriptionsWrittenByFfmpeg)
{
    // ffmpeg's RTP output carries one stream, so video and audio each get their own, and one SDP
    // describes both. The packets go to /dev/null because only the description matters, and
    // copying the streams keeps their codec parameters.
    const std::string both = FfmpegSdp(MediaFixture::MP4WithTags,
                                       "-map 0:v -c copy -f rtp /dev/null -map 0:a -c copy -f rtp /dev/null");
    // Stops here when the fixture or ffmpeg failed, before the parser is blamed for empty text.
    ASSERT_FALSE(both.empty());
    ASSERT_EQ(Describe(both), QZR_OK) << both;
    ASSERT_EQ(m_headers.size(), 3u) << both;
    EXPECT_EQ(SdpTestNumber(m_headers[0], "StreamCount"), 2u);
    EXPECT_EQ(SdpTestBytes(m_headers[0], "Title"), "Fixture Title");
    IQZValues* pVideo = m_headers[1];
    EXPECT_EQ(SdpTestString(pVideo, "MimeType"), "video/H264");
    EXPECT_EQ(SdpTestNumber(pVideo, "SamplesPerSecond"), 90000u);
    // Parameters of the fmtp line appear under their own names after FMTP, some read as numbers
    // and some as strings.
    EXPECT_EQ(SdpTestNumber(pVideo, "FMTPpacketization-mode"), 1u);
    // Only presence is checked here and for the parameter sets, as the values depend on how the
    // fixture was encoded.
    EXPECT_TRUE(SdpTestString(pVideo, "FMTPprofile-level-id").has_value());
    EXPECT_TRUE(SdpTestString(pVideo, "FMTPsprop-parameter-sets").has_value());
    // A missing bit rate becomes 0 and fails the comparison.
    EXPECT_GT(SdpTestNumber(pVideo, "AvgBitRate").value_or(0), 0u);
    EXPECT_EQ(SdpTestString(pVideo, "Control"), "streamid=0");
    IQZValues* pAudio = m_headers[2];
    EXPECT_EQ(SdpTestString(pAudio, "MimeType"), "audio/MPEG4-GENERIC");
    EXPECT_EQ(SdpTestNumber(pAudio, "SamplesPerSecond"), 44100u);
    EXPECT_EQ(SdpTestNumber(pAudio, "Channels"), 1u);
    EXPECT_EQ(SdpTestString(pAudio, "FMTPmode"), "AAC-hbr");
    EXPECT_EQ(SdpTestNumber(pAudio, "FMTPsizelength"), 13u);
    EXPECT_TRUE(SdpTestString(pAudio, "FMTPconfig").has_value());

    const std::string audio = FfmpegSdp(MediaFixture::M4A, "-map 0:a -c copy -f rtp /dev/null");
    ASSERT_EQ(Describe(audio), QZR_OK) << audio;
    // The file header and a single stream, since only the audio was mapped.
    ASSERT_EQ(m_headers.size(), 2u);
    EXPECT_EQ(SdpTestString(m_headers[1], "MimeType"), "audio/MPEG4-GENERIC");
    EXPECT_EQ(SdpTestNumber(m_headers[1], "SamplesPerSecond"), 44100u);
}

} // namespace
