/*
 * Drives the metafile format and its source view against a fake file object and checks what the
 * consumer receives. The fixture builds a platform, a context that wraps it, a consumer and a
 * request; Open starts the reading, and Deliver asks for headers and packet in the order the
 * format demands. The fake file answers inside the calls, so results can be checked as soon as
 * Open or View returns. TearDown also checks that no format object is left, so a leaked reference
 * to one fails the test.
 */
#include "framework/sources/metafile_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/async_file_object_test_fake.h"
#include "framework/runtime/perplex.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_validator.h"
#include "framework/sources/local_file_test_helpers.h"
#include "framework/sources/metafile_view_source.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

// The platform, with a validator whose answer the test sets (none: no validator).
class MetafileTestContext final : public IQZValidator {
public:
    explicit MetafileTestContext(IUnknown* pPlatform) : m_pPlatform(pPlatform) { m_pPlatform->AddRef(); }
    virtual ~MetafileTestContext() { m_pPlatform->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZValidator)) {
            // With no validator on offer the query is refused here and not forwarded, so one
            // offered by the platform could not take its place.
            if (!bOffersValidator) {
                *out = nullptr;
                return QZR_NOINTERFACE;
            }
            AddRef();
            *out = static_cast<IQZValidator*>(this);
            return QZR_OK;
        }
        // Answered here so that the context stays one object to its callers; other interfaces come
        // from the platform.
        if (IsEqualGUID(iid, IID_IUnknown)) {
            AddRef();
            *out = static_cast<IQZValidator*>(this);
            return QZR_OK;
        }
        return m_pPlatform->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL
    int32_t ValidateProtocol(const char*) override { return 1; }
    QZRESULT ValidateMetaFile(IQZRequest*, IQZBuffer* pBuffer) override
    {
        // Records the size so a test can tell which chunk was checked and how often; a null buffer
        // counts as 0.
        validated.push_back(pBuffer ? pBuffer->GetSize() : 0);
        return answer;
    }

    // Set these before Open, since the validator is asked for while the first chunk is handled.
    bool bOffersValidator = false;
    QZRESULT answer = QZR_OK;
    std::vector<uint32_t> validated;

private:
    IUnknown* m_pPlatform;
};

// What the format hands its consumer, with the packet's bytes.
class MetafileConsumer final : public IQZFormatResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZFormatResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT status) override
    {
        inits.push_back(status);
        return QZR_OK;
    }
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override
    {
        if (QZ_SUCCEEDED(status) && pPacket) {
            // GetBuffer gives a reference that has to be released; the bytes are copied first, so
            // the record outlives the packet.
            IQZBuffer* buffer = pPacket->GetBuffer();
            packets.emplace_back(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize());
            buffer->Release();
            flags.push_back(pPacket->GetASMFlags());
        }
        return QZR_OK;
    }
    QZRESULT SeekDone(QZRESULT status) override
    {
        seeks.push_back(status);
        return QZR_OK;
    }
    QZRESULT FileHeaderReady(QZRESULT, IQZValues* pHeader) override
    {
        pHeader->GetPropertyULONG32("StreamCount", streamCount);
        return QZR_OK;
    }
    QZRESULT StreamHeaderReady(QZRESULT, IQZValues* pHeader) override
    {
        mimeType = PropertyText(pHeader, "MimeType");
        pHeader->GetPropertyULONG32("PersistentVersion", persistentVersion);
        pHeader->GetPropertyULONG32("AvgBitRate", bitRate);
        return QZR_OK;
    }
    QZRESULT StreamDone(uint16_t unStreamNumber) override
    {
        done.push_back(unStreamNumber);
        return QZR_OK;
    }

    std::vector<QZRESULT> inits, seeks;
    std::vector<std::string> packets;
    std::vector<uint8_t> flags;
    std::vector<uint16_t> done;
    uint32_t streamCount = 0, persistentVersion = 0, bitRate = 0;
    std::string mimeType;
};

// Holds one reference to each object below; file stays null until a test opens one.
class MetafileFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        context = new MetafileTestContext(platform);
        context->AddRef();
        // The factory's reference is given back once the query has added the one that format
        // holds.
        IUnknown* unknown = nullptr;
        ASSERT_EQ(EWMFF_QZCREATEINSTANCE(&unknown), QZR_OK);
        unknown->QueryInterface(IID_IQZFileFormatObject, reinterpret_cast<void**>(&format));
        unknown->Release();
        IQZPlugin* plugin = QZQueryAs<IQZPlugin>(format, IID_IQZPlugin);
        // The context has to be in place before Open: the format finds its validator and creates
        // its buffers through it.
        plugin->InitPlugin(static_cast<IQZValidator*>(context));
        plugin->Release();
        consumer = new MetafileConsumer;
        consumer->AddRef();
        request = sources_test::MakeRequest(platform, "file:///list.ewm");
    }
    void TearDown() override
    {
        QZReleaseAndNull(file);
        // Close makes the format let go of the file, request, consumer and context before the
        // fixture drops its own references.
        format->Close();
        format->Release();
        consumer->Release();
        request->Release();
        context->Release();
        platform->Close();
        platform->Release();
        // The count covers the whole process, so it is 0 only when each format has been destroyed;
        // a view that kept one alive would show here.
        EXPECT_EQ(CEWMFileFormat::LiveCount(), 0);
    }

    // The result covers just the failures InitFileFormat returns; the consumer's inits hold the
    // full outcome.
    QZRESULT Open(const std::string& bytes)
    {
        file = FakeAsyncFileObject::Make("list.ewm", std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return format->InitFileFormat(request, consumer, file);
    }
    // The stream header has to come before the packet, or GetPacket answers QZR_UNEXPECTED.
    void Deliver()
    {
        format->GetFileHeader();
        format->GetStreamHeader(0);
        format->GetPacket(0);
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    MetafileTestContext* context = nullptr;
    IQZFileFormatObject* format = nullptr;
    MetafileConsumer* consumer = nullptr;
    IQZRequest* request = nullptr;
    FakeAsyncFileObject* file = nullptr;
};

TEST_F(MetafileFormatTest, TheWholeFileUpToOneMebibyteIsOnePacket)
{
    // An empty file has no text at its first read. 0x100000 bytes fill 128 reads of 8192 and pass;
    // with 0x100001 the 129th read brings one byte over the limit.
    const struct {
        size_t size;
        QZRESULT expected;
    } cases[] = {{0, QZR_INVALID_METAFILE}, {0x100000, QZR_OK}, {0x100001, QZR_INVALID_METAFILE}};
    for (const auto& each : cases) {
        // The format keeps its text, state and first-read flag, so each size gets a fresh fixture.
        TearDown();
        SetUp();
        const std::string bytes = sources_test::PatternBytes(each.size);
        EXPECT_EQ(Open(bytes), each.expected) << each.size;
        ASSERT_EQ(consumer->inits, std::vector<QZRESULT>{each.expected}) << each.size;
        if (QZ_FAILED(each.expected))
            continue;
        Deliver();
        ASSERT_EQ(consumer->packets.size(), 1u);
        EXPECT_EQ(consumer->packets[0], bytes);
    }
}

TEST_F(MetafileFormatTest, AFileIsReadInChunksAndDeliveredOnceThenItsStreamEnds)
{
    // 20000 bytes come as 8192, 8192 and 3616; the fourth read finds the end.
    const std::string bytes = sources_test::PatternBytes(20000);
    EXPECT_EQ(format->GetPacket(0), QZR_UNEXPECTED);
    ASSERT_EQ(Open(bytes), QZR_OK);
    EXPECT_EQ(file->m_reads, (std::vector<uint64_t>{8192, 8192, 8192, 8192}));
    // Reading is finished, but the stream header has not been sent.
    EXPECT_EQ(format->GetPacket(0), QZR_UNEXPECTED);
    Deliver();
    EXPECT_EQ(consumer->streamCount, 1u);
    EXPECT_EQ(consumer->mimeType, "application/ewm");
    EXPECT_EQ(consumer->bitRate, 1000u);
    EXPECT_EQ(consumer->packets, std::vector<std::string>{bytes});
    EXPECT_EQ(consumer->flags, std::vector<uint8_t>{1});
    // The packet alone does not end the stream; the next GetPacket, finding no text left, does.
    EXPECT_TRUE(consumer->done.empty());
    format->GetPacket(0);
    EXPECT_EQ(consumer->packets.size(), 1u);
    EXPECT_EQ(consumer->done, std::vector<uint16_t>{0});
    format->Seek(5000);
    EXPECT_EQ(consumer->seeks, std::vector<QZRESULT>{QZR_OK});
}

TEST_F(MetafileFormatTest, TheStreamHeaderCarriesThePersistentVersionOfTheResponse)
{
    IQZValues* headers = nullptr;
    CreateValuesCCF(headers, platform);
    headers->SetPropertyULONG32("PersistentVersion", 3);
    // The headers have to be on the request before Open, because the format reads them once, with
    // the first chunk.
    request->SetResponseHeaders(headers);
    headers->Release();
    ASSERT_EQ(Open("rtsp://server/clip\n"), QZR_OK);
    Deliver();
    EXPECT_EQ(consumer->persistentVersion, 3u);
}

TEST_F(MetafileFormatTest, AValidatorRefusalSeeksBackAndIsReported)
{
    context->bOffersValidator = true;
    context->answer = QZR_INVALID_METAFILE;
    // The file is longer than one chunk, so a single validated size of 8192 shows that the refusal
    // stopped the reading at once.
    EXPECT_EQ(Open(sources_test::PatternBytes(10000)), QZR_INVALID_METAFILE);
    EXPECT_EQ(context->validated, std::vector<uint32_t>{8192});
    EXPECT_EQ(consumer->inits, std::vector<QZRESULT>{QZR_INVALID_METAFILE});
    EXPECT_EQ(file->m_seeks, std::vector<uint64_t>{0});
    EXPECT_EQ(file->Position(), 0u);

    TearDown();
    SetUp();
    // SetUp made a new context, so its answers are set again. QZR_FAIL is not among the results
    // InitFileFormat returns: Open gives QZR_OK and just the consumer hears of it.
    context->bOffersValidator = true;
    context->answer = QZR_FAIL;
    EXPECT_EQ(Open("\x2E" "KDF container"), QZR_OK);
    EXPECT_EQ(consumer->inits, std::vector<QZRESULT>{QZR_FAIL});
}

TEST_F(MetafileFormatTest, AFileThatCannotBeOpenedIsMissing)
{
    file = FakeAsyncFileObject::Make("list.ewm", {});
    file->m_initStatus = QZR_FAIL;
    EXPECT_EQ(format->InitFileFormat(request, consumer, file), QZR_DOC_MISSING);
    EXPECT_EQ(consumer->inits, std::vector<QZRESULT>{QZR_DOC_MISSING});
    EXPECT_EQ(format->InitFileFormat(nullptr, consumer, file), QZR_INVALID_PARAMETER);
}

// Other plug-ins and hosts ask for the format's faces by their fixed identities, so the
// identities are checked as the numbers they are, not through the project's constants.
TEST_F(MetafileFormatTest, TheFormatsFacesAnswerTheirFixedIdentities)
{
    const struct {
        const char* face;
        GUID iid;
        QZRESULT answer;
    } cases[] = {
        {"IUnknown", {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}, QZR_OK},
        {"plug-in", {0x00000C00, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}}, QZR_OK},
        {"file format", {0x00000F00, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}}, QZR_OK},
        {"file response", {0x00000201, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}}, QZR_OK},
        {"playback velocity", {0x42BD6E35, 0x20AC, 0x4F7E, {0x9D, 0x9B, 0xB0, 0xBB, 0x3E, 0xCB, 0x1B, 0xE9}}, QZR_OK},
        {"file view source", {0x00003500, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}}, QZR_OK},
        {"interrupt safe", IID_IQZInterruptSafe, QZR_NOINTERFACE},
    };
    // A refused query must also leave the pointer null. The file view source answers with a new
    // view, which is released like the other faces.
    for (const auto& c : cases) {
        IUnknown* face = nullptr;
        EXPECT_EQ(format->QueryInterface(c.iid, reinterpret_cast<void**>(&face)), c.answer) << c.face;
        EXPECT_EQ(face != nullptr, c.answer == QZR_OK) << c.face;
        QZReleaseAndNull(face);
    }
}

// Records the view's answers.
class RecordingViewResponse final : public IQZFileViewSourceResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileViewSourceResponse),
                                      QZ_QI_ENTRY(IQZFileViewSourceResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT status) override
    {
        inits.push_back(status);
        return QZR_OK;
    }
    QZRESULT SourceReady(QZRESULT status, IQZBuffer* pSource) override
    {
        statuses.push_back(status);
        // Whether the source is a fragmented buffer shows only by asking for that interface; its
        // presence is all that matters, so the reference goes straight back.
        IQZFragmentedBuffer* pFragments = nullptr;
        fragmented = pSource && QZ_SUCCEEDED(pSource->QueryInterface(IID_IQZFragmentedBuffer,
                                                                      reinterpret_cast<void**>(&pFragments)));
        QZReleaseAndNull(pFragments);
        // The marker keeps a missing buffer apart from an empty one, which gives an empty string.
        source = pSource ? std::string(reinterpret_cast<const char*>(pSource->GetBuffer()), pSource->GetSize())
                         : std::string("(none)");
        return QZR_OK;
    }
    QZRESULT CloseDone(QZRESULT) override
    {
        ++closes;
        return QZR_OK;
    }
    std::vector<QZRESULT> inits, statuses;
    std::string source;
    // The source handed over is the buffer the chunks were collected in.
    bool fragmented = false;
    int closes = 0;
};

// Reuses the fixture for its format and platform. InitFileFormat is not called here: the text
// reaches the view through the file object passed to InitViewSource.
class MetafileViewTest : public MetafileFormatTest {
protected:
    // The view of the text, with the options of a view-source service.
    std::string View(const std::string& text, uint32_t ulType, bool bHidePaths)
    {
        IQZFileViewSource* view = nullptr;
        EXPECT_EQ(format->QueryInterface(IID_IQZFileViewSource, reinterpret_cast<void**>(&view)), QZR_OK);
        IQZValues* options = nullptr;
        CreateValuesCCF(options, platform);
        SetCStringPropertyCCF(options, "ViewSourceURL", "http://localhost:8080/viewsource", platform);
        SetCStringPropertyCCF(options, "CurrentPath", "/media/lists", platform);
        options->SetPropertyULONG32("HidePaths", bHidePaths);
        SetCStringPropertyCCF(options, "RemoteViewSourceURL", "/viewsource", platform);
        auto* response = new RecordingViewResponse;
        response->AddRef();
        // View may run more than once in a test, so the file of the earlier call is released
        // first.
        QZReleaseAndNull(file);
        file = FakeAsyncFileObject::Make("dir/list.ewm", std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(view->InitViewSource(file, response, ulType, options), QZR_OK);
        view->GetSource();
        EXPECT_EQ(response->inits, std::vector<QZRESULT>{QZR_OK});
        const std::string source = response->source;
        lastFragmented = response->fragmented;
        view->Close();
        view->Release();
        EXPECT_EQ(response->closes, 1);
        response->Release();
        options->Release();
        return source;
    }
    bool lastFragmented = false;
};

TEST_F(MetafileViewTest, TheHTMLViewShowsEachLineAndLinksTheURLs)
{
    const std::string text = "# list\n\n  rtsp://server/dir/clip\r\n";
    // The blank line and the spaces before the URL do not appear in the page, so the expected text
    // goes from the list line straight to the link.
    const std::string head =
        "<strong>Stream:</strong> EWM File<br>\n<strong>File Name:</strong> dir/list.ewm<br>\n<br>\n# list<br>\n";
    const std::string link = "<A href=\"http://server/viewsource?" + MetafileView::GetParameter("/dir/clip", true, "") +
                             "\">";
    // HidePaths shortens just the shown text: server and folder become three dots and the clip
    // name stays, while the link target is the same in both views. The raw view ignores the
    // option.
    EXPECT_EQ(View(text, IQZFileViewSource::kHTML, true), head + link + "rtsp://.../clip</A><br>\n");
    EXPECT_EQ(View(text, IQZFileViewSource::kHTML, false), head + link + "rtsp://server/dir/clip</A><br>\n");
    EXPECT_EQ(View(text, IQZFileViewSource::kRaw, true), text);
}

TEST_F(MetafileViewTest, TheRawViewIsTheBufferItsChunksWereCollectedIn)
{
    // Three reads of 10000 bytes and a short one.
    std::string text;
    // Stops after 1375 lines and 30515 bytes, so the last read brings 515 bytes.
    for (int line = 0; text.size() < 30500; ++line)
        text += "rtsp://server/clip" + std::to_string(line) + "\n";
    EXPECT_EQ(View(text, IQZFileViewSource::kRaw, false), text);
    EXPECT_TRUE(lastFragmented);
    // An empty file is an empty source.
    EXPECT_EQ(View("", IQZFileViewSource::kRaw, false), "");
    EXPECT_FALSE(lastFragmented);
}

TEST_F(MetafileViewTest, MarkupInTheMetafileIsShownAsText)
{
    // The second line closes a quote and a tag inside a URL, so link text is tested as well as
    // plain text.
    const std::string page =
        View("<script>alert(1)</script>\nhttp://x/\"><script>y</script>\n", IQZFileViewSource::kHTML, false);
    // The whole page is searched, so a script tag left unescaped in a link target would be found
    // too.
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;<br>\n"), std::string::npos) << page;
    EXPECT_NE(page.find("&quot;&gt;&lt;script&gt;y&lt;/script&gt;</A><br>\n"), std::string::npos) << page;
}

TEST(MetafileParameterTest, PathsAreResolvedAgainstTheCurrentPathAndPacked)
{
    const struct {
        const char* path;
        bool bUnchanged;
        const char* resolved;
    } cases[] = {
        {"/a/b", false, "src=/a/b"},         {"clip.kd", false, "src=/m/l/clip.kd"},
        {"./clip.kd", false, "src=/m/l/clip.kd"}, {"../../clip.kd", false, "src=/clip.kd"},
        {"..x", true, "src=..x"},            {"-x", false, nullptr},
    };
    // Relative paths are joined to /m/l, and two steps up from there leave /clip.kd. With
    // bUnchanged the path is packed as given, and -x gives an empty parameter.
    for (const auto& each : cases) {
        std::string expected;
        if (each.resolved) {
            // The text is filled up with zero bytes to a multiple of four, and each four bytes
            // become six characters: src=..x has 7 bytes, is padded to 8 and gives 12 characters.
            std::string padded = each.resolved;
            while (padded.size() % 4)
                padded += '\0';
            std::vector<char> packed(CQZPerplex::PerplexSize(uint32_t(padded.size())));
            CQZPerplex::DumpToPerplex(packed.data(), uint32_t(packed.size()),
                                      reinterpret_cast<const uint8_t*>(padded.data()), uint32_t(padded.size()));
            expected = packed.data();
            EXPECT_EQ(expected.size(), padded.size() * 6 / 4);
        }
        EXPECT_EQ(MetafileView::GetParameter(each.path, each.bUnchanged, "/m/l"), expected) << each.path;
    }
}

}  // namespace
