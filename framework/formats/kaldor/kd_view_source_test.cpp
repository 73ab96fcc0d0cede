// The HTML summary of Kaldor files made by the project's writer: golden pages for the kinds of
// presentation, the description rules, the flags, the link to the server, escaping of the
// file's texts, and failures delivered without a page.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/formats/kaldor/kaldor_file_format.h"
#include "framework/formats/kaldor/kaldor_pool_fakes.h"
#include "framework/formats/kaldor/kd_view_source.h"
#include "tests/support/kaldor_writer.h"

namespace {

// Records each answer of the view source for the tests to compare. The rig holds it by value, so
// Release only counts and must not delete.
class ViewResponse final : public IQZFileViewSourceResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileViewSourceResponse),
                                            QZ_QI_ENTRY(IQZFileViewSourceResponse)};
        return QIFind(entries, iid, out);
    }
    // The count starts at 1 for the rig itself. CloseAndAskAgain compares it with 1 after Close,
    // which shows whether the view source gave back every reference it took.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    QZRESULT InitDone(QZRESULT status) override
    {
        inits.push_back(status);
        return QZR_OK;
    }
    QZRESULT SourceReady(QZRESULT status, IQZBuffer* pSource) override
    {
        // The statuses pile up instead of overwriting each other, so comparing the whole vector
        // also proves that the source came exactly once.
        sources.push_back(status);
        bNull = pSource == nullptr;
        // The bytes are copied by their size, so the page outlives the buffer and needs no
        // terminator. A null source leaves an empty page.
        page = pSource ? std::string(reinterpret_cast<const char*>(pSource->GetBuffer()), pSource->GetSize()) : "";
        return QZR_OK;
    }
    QZRESULT CloseDone(QZRESULT status) override
    {
        closes.push_back(status);
        return QZR_OK;
    }

    uint32_t refs = 1;
    std::vector<QZRESULT> inits;
    std::vector<QZRESULT> sources;
    std::vector<QZRESULT> closes;
    // Starts true, so on its own it does not show that SourceReady was called. The failure tests
    // check sources as well.
    bool bNull = true;
    std::string page;
};

// Sets up one format with its file in a pool and asks it for the view source, as a client would.
// Tests set options and pool contents first and then call Page, or drive the view source by hand.
struct ViewRig {
    explicit ViewRig(const KaldorByteVector& bytes, const std::string& name = "media/show.kd")
    {
        // The bytes must be in the pool under this name before the file object is made for it. The
        // same name later shows up in the page's File Name line.
        pool.files[name] = bytes;
        // The context comes from a plain new, so the rig takes its own reference here. The Release
        // at the end of the destructor pairs with it.
        context->AddRef();
        file = KaldorPoolFile::Make(pool, Context(), name);
        IUnknown* pUnknown = nullptr;
        EXPECT_EQ(KDFF_QZCREATEINSTANCE(&pUnknown), QZR_OK);
        // The way down from IUnknown leads through IQZPlugin because the format has several
        // interfaces. It relies on the factory having returned the IUnknown of the IQZPlugin base.
        format = static_cast<CKaldorFileFormat*>(static_cast<IQZPlugin*>(pUnknown));
        EXPECT_EQ(format->InitPlugin(Context()), QZR_OK);
        void* p = nullptr;
        EXPECT_EQ(static_cast<IQZPlugin*>(format)->QueryInterface(IID_IQZFileViewSource, &p), QZR_OK);
        // The void pointer holds an IQZFileViewSource, so it has to be cast back to exactly that
        // type. The reference that came with it belongs to the rig.
        view = static_cast<IQZFileViewSource*>(p);
    }
    // The view source goes first, then the format, the file and last the context they were given.
    // This body runs before the members are destroyed, so pool and response outlive all these
    // releases.
    ~ViewRig()
    {
        // EXPECT does not stop the constructor, so view is still null when the format refused the
        // interface.
        if (view)
            view->Release();
        QZReleaseAndNull(options);
        format->Close();
        static_cast<IQZPlugin*>(format)->Release();
        file->Release();
        context->Release();
    }
    ViewRig(const ViewRig&) = delete;
    ViewRig& operator=(const ViewRig&) = delete;

    // Names one base through which IUnknown is reached, so every caller passes the same pointer.
    IUnknown* Context() { return static_cast<IQZErrorMessages*>(context); }
    // The values object is made with the first option. Without any option it stays null, and
    // InitViewSource is then given null. Call this before Page, which is where the options are
    // handed over.
    void Option(const char* pszName, const char* pszValue)
    {
        if (!options)
            CreateValuesCCF(options, Context());
        SetCStringPropertyCCF(options, pszName, pszValue, Context());
    }
    // InitViewSource, GetSource and the page.
    std::string Page()
    {
        // The pool is pumped after each of the two calls, so answers that wait for it arrive
        // before the next step. Since sources is not cleared, the check for one entry allows one
        // Page per rig.
        EXPECT_EQ(view->InitViewSource(file, &response, IQZFileViewSource::kHTML, options), QZR_OK);
        pool.Pump();
        view->GetSource();
        pool.Pump();
        EXPECT_EQ(response.sources.size(), 1u);
        return response.page;
    }

    KaldorFilePool pool;
    KaldorTestContext* context = new KaldorTestContext;
    KaldorPoolFile* file = nullptr;
    CKaldorFileFormat* format = nullptr;
    IQZFileViewSource* view = nullptr;
    IQZValues* options = nullptr;
    ViewResponse response;
};

KaldorByteVector FileOf(const std::vector<KaldorMdprFields>& streams, uint16_t flags = 0,
                        const std::vector<std::string>& content = {"A Title", "An Author", "(c) Someone", ""})
{
    KaldorFileWriter w;
    for (const KaldorMdprFields& mdpr : streams)
        w.streams.push_back({mdpr, true});
    w.prop.flags = flags;
    w.content = content;
    for (size_t i = 0; i < streams.size(); ++i)
        w.packets.push_back(KaldorPacketOf(uint16_t(i), 0, 2, 0, KaldorByteVector(10, 1)));
    return w.Write();
}

// Works on its own copy, so the caller's fields stay as they are. For example, audio/x-qj-auvela
// becomes audio/x-qj-auvela-encrypted.
KaldorMdprFields Encrypted(KaldorMdprFields mdpr)
{
    mdpr.mimeType += "-encrypted";
    return mdpr;
}

// These are std::string and not literals, so the expected pages can be joined with +. Note that
// kFont ends in a line break and kItem does not.
const std::string kFont = "<font face=\"Arial, Helvetica, sans-serif\">\n";
const std::string kItem = "<li><font face=\"Arial, Helvetica, sans-serif\">";

// The text from the pattern up to the next line break tag, which is left out. A pattern that is
// not found gives "<missing>", so a failed comparison prints something readable. Without a break
// after it, the length is cut to the end of the page.
std::string Line(const std::string& pattern, const std::string& page)
{
    const size_t at = page.find(pattern);
    if (at == std::string::npos)
        return "<missing>";
    return page.substr(at, page.find("<br>\n", at) - at);
}

}  // namespace

// The format refuses a file without streams; such headers are given to the view source here.
TEST(KaldorViewSource, FileWithoutStreams)
{
    ViewRig rig(KaldorByteVector(64, 'x'));
    ASSERT_EQ(rig.view->InitViewSource(rig.file, &rig.response, IQZFileViewSource::kHTML, nullptr), QZR_OK);
    // The header callbacks belong to IQZFormatResponse, not to IQZFileViewSource, so the test
    // needs the concrete class to call them.
    auto* pView = static_cast<CKDViewSource*>(rig.view);
    IQZValues* pHeader = nullptr;
    CreateValuesCCF(pHeader, rig.Context());
    pHeader->SetPropertyULONG32("StreamCount", 0);
    // Rating, Flags and Keywords come back as plain property lines at the end of the expected
    // page, while this property and StreamCount get no line of their own.
    pHeader->SetPropertyULONG32("ViewSourceInfoHeaders", 1);
    pHeader->SetPropertyULONG32("Rating", 4);
    // 0x0B is 8 + 2 + 1. The page shows it twice: as three permissions switched on, and as the
    // decimal 11 in the Flags line.
    pHeader->SetPropertyULONG32("Flags", 0x0B);
    SetCStringPropertyCCF(pHeader, "Keywords", "a<b", rig.Context());
    const std::string title = "A Title";
    SetBufferPropertyCCF(pHeader, "Title", reinterpret_cast<const uint8_t*>(title.c_str()), uint32_t(title.size() + 1),
                         rig.Context());
    EXPECT_EQ(pView->FileHeaderReady(QZR_OK, pHeader), QZR_OK);
    pHeader->Release();
    // Nothing was pumped, so the page has to arrive during FileHeaderReady: with no streams there
    // is no further header to wait for.
    ASSERT_EQ(rig.response.sources, std::vector<QZRESULT>{QZR_OK});
    // No streams: the file lines and the file section, without an image.
    EXPECT_EQ(rig.response.page, kFont +
                                     "<strong>Stream:</strong> Kaldor Container Stream<br>\n"
                                     "<strong>File Name:</strong> media/show.kd<br>\n"
                                     "<strong>Title:</strong> A Title<br>\n"
                                     "<strong>Author:</strong> <br>\n"
                                     "<strong>Copyright:</strong> <br>\n"
                                     "<strong>Duration:</strong> 00:00.000 <br>\n"
                                     "<strong>Buffer Time:</strong> 0.0 seconds<br>\n"
                                     "<strong>Allow Download:</strong> on<br>\n"
                                     "<strong>Allow Recording:</strong> on<br>\n"
                                     "<strong>Palomir:</strong> enabled<br>\n"
                                     "<strong>Rating: </strong>4<br>\n"
                                     "<strong>Flags: </strong>11<br>\n"
                                     "<strong>Keywords: </strong>a&lt;b<br>\n"
                                     "<br>\n"
                                     "<br>\n</font>\n");
}

// Each round breaks a different step and expects exactly one source, with a null buffer. The
// stream count of 2 matters to the last round only, where a stream header has to be requested.
TEST(KaldorViewSource, HeaderFailuresComeWithoutAPage)
{
    for (int c = 0; c < 3; ++c) {
        ViewRig rig(KaldorByteVector(64, 'x'));
        ASSERT_EQ(rig.view->InitViewSource(rig.file, &rig.response, IQZFileViewSource::kHTML, nullptr), QZR_OK);
        auto* pView = static_cast<CKDViewSource*>(rig.view);
        IQZValues* pHeader = nullptr;
        CreateValuesCCF(pHeader, rig.Context());
        pHeader->SetPropertyULONG32("StreamCount", 2);
        QZRESULT expected = QZR_FAIL;
        if (c == 0) {
            // A good status with a null header counts as a failure and gives QZR_FAIL.
            pView->FileHeaderReady(QZR_OK, nullptr);
        } else if (c == 1) {
            // A failing status is passed on unchanged, so the response sees QZR_NOTIMPL and not a
            // general QZR_FAIL.
            pView->StatDone(QZR_NOTIMPL, 0, 0, 0, 0, 0);
            expected = QZR_NOTIMPL;
        } else {
            // The private format has no file open: the first stream header is refused.
            pView->FileHeaderReady(QZR_OK, pHeader);
        }
        pHeader->Release();
        EXPECT_EQ(rig.response.sources, std::vector<QZRESULT>{expected}) << c;
        EXPECT_TRUE(rig.response.bNull);
    }
}

TEST(KaldorViewSource, VideoThenAudioGoldenPage)
{
    // The durations are in milliseconds: 83456 is 60000 + 23456, shown as 01:23.456, and the file
    // shows the longer of the two. The bit rates 20000 and 8000 add up to the 28.0 Kbps of the
    // file section.
    ViewRig rig(FileOf({KaldorVideoStream(0, 83456, 3000, 20000), KaldorAudioStream(1, 83050, 4500, 8000)}));
    const std::string page = rig.Page();
    // The size is taken from the pool's bytes, so the expected page follows the writer's output.
    // The expression below puts in one comma, turning 1234 into 1,234, which is enough below a
    // million bytes.
    const std::string size = std::to_string(rig.pool.files["media/show.kd"].size());
    EXPECT_EQ(page,
              kFont +
                  "<img src=\"vistrel.gif\" align=\"RIGHT\" alt=\"Vistrel\" border=\"0\">"
                  "<strong>Stream:</strong> Vistrel Stream - Single Rate<br>\n"
                  "<strong>File Name:</strong> media/show.kd<br>\n"
                  "<strong>File Size:</strong> " +
                  (size.size() > 3 ? size.substr(0, size.size() - 3) + "," + size.substr(size.size() - 3) : size) +
                  " Bytes<br>\n"
                  "<strong>Title:</strong> A Title<br>\n"
                  "<strong>Author:</strong> An Author<br>\n"
                  "<strong>Copyright:</strong> (c) Someone<br>\n"
                  "<strong>Duration:</strong> 01:23.456 <br>\n"
                  "<strong>Buffer Time:</strong> 9.0 seconds<br>\n"
                  "<strong>Max Bit Rate:</strong> 28.0 Kbps<br>\n"
                  "<strong>Allow Download:</strong> off<br>\n"
                  "<strong>Allow Recording:</strong> off<br>\n"
                  "<strong>Palomir:</strong> disabled<br>\n"
                  "<br>\n"
                  "<strong>Stream: 0</strong> Video Stream</font>\n<ul>" +
                  kItem + "<strong>MIME type: </strong>video/x-qj-vistrel<br>\n</font>" + kItem +
                  "<strong>Max Stream Bit Rate: </strong>20.0 Kbps<br>\n</font>" + kItem +
                  "<strong>Duration:</strong> 01:23.456 <br>\n</font>" + kItem +
                  "<strong>Dimensions: </strong>176x144<br>\n</font>" + kItem +
                  "<strong>Encoded Frame Rate: </strong>15.0 fps<br>\n</font>" + kItem +
                  "<strong>Video Codec:</strong> <br>\n</font><ul>" + kItem + "20.0 Kbps (Vistrel 9)</font></ul>" + kFont +
                  "<strong>Stream: 1</strong> Audio Stream</font>\n<ul>" + kItem +
                  "<strong>MIME type: </strong>audio/x-qj-auvela<br>\n</font>" + kItem +
                  "<strong>Max Stream Bit Rate: </strong>8.0 Kbps<br>\n</font>" + kItem +
                  "<strong>Duration:</strong> 01:23.050 <br>\n</font>" + kItem + "<strong>Audio Codec:</strong> <br>\n</font><ul>" +
                  kItem + " (Auvela)  8 Khz</font></ul>" + kFont +
                  "<strong>Player Compatibility:</strong> Mirovo Player 8 or later<br>\n"
                  "<br>\n</font>\n");
}

TEST(KaldorViewSource, AudioFirstStillEndsAsVideo)
{
    // The same two stream types as in the golden page, in the other order. Image and description
    // must not depend on which header comes first.
    ViewRig rig(FileOf({KaldorAudioStream(0, 1000), KaldorVideoStream(1, 1000)}));
    const std::string page = rig.Page();
    EXPECT_NE(page.find("alt=\"Vistrel\""), std::string::npos);
    EXPECT_EQ(Line("<strong>Stream:</strong>", page), "<strong>Stream:</strong> Vistrel Stream - Single Rate");
}

TEST(KaldorViewSource, VideoWithAnotherTypeHasNoImage)
{
    // Starts from an audio stream and replaces its type. The audio's type-specific data is emptied
    // because it does not belong to the new type; for an unknown type this does not fail the page,
    // as it does for video in FailuresComeWithoutAPage.
    KaldorMdprFields other = KaldorAudioStream(1, 1000);
    other.mimeType = "application/x-qj-tallivo";
    other.typeSpecific = {};
    ViewRig rig(FileOf({KaldorVideoStream(0, 1000), other}));
    const std::string page = rig.Page();
    // The second stream costs the page its image but not the video's description, and it still
    // gets its own section.
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(Line("<strong>Stream:</strong>", page), "<strong>Stream:</strong> Vistrel Stream - Single Rate");
    EXPECT_NE(page.find("<strong>MIME type: </strong>application/x-qj-tallivo"), std::string::npos);
}

TEST(KaldorViewSource, EncryptedStreams)
{
    // When all streams are encrypted audio, the image stays that of the plain type and only the
    // description gains "Secure".
    ViewRig rig(FileOf({Encrypted(KaldorAudioStream(0, 1000)), Encrypted(KaldorAudioStream(1, 1000))}));
    const std::string page = rig.Page();
    EXPECT_NE(page.find("alt=\"Auvela\""), std::string::npos);
    EXPECT_EQ(Line("<strong>Stream:</strong>", page), "<strong>Stream:</strong> Secure Auvela Stream - Single Rate");

    KaldorMdprFields other = KaldorAudioStream(0, 1000);
    // The suffix alone is enough to be called secure. With an unknown type in front of it, the
    // description falls back to "Secure Media".
    other.mimeType = "application/x-other-encrypted";
    ViewRig secure(FileOf({other}));
    EXPECT_EQ(Line("<strong>Stream:</strong>", secure.Page()), "<strong>Stream:</strong> Secure Media");
}

TEST(KaldorViewSource, PermissionFlags)
{
    // The flags travel through a written file here, not a header made by hand. The golden page
    // covers the opposite case, flags 0 with all three permissions off.
    ViewRig rig(FileOf({KaldorAudioStream(0, 1000)}, 0x0B));
    const std::string page = rig.Page();
    EXPECT_NE(page.find("<strong>Allow Download:</strong> on<br>\n"
                        "<strong>Allow Recording:</strong> on<br>\n"
                        "<strong>Palomir:</strong> enabled<br>\n"),
              std::string::npos)
        << page;
}

TEST(KaldorViewSource, LinkToTheServer)
{
    // The file name is given without a folder, because the link appends the whole name after
    // CurrentPath and "media" would otherwise appear twice. The slash ending the URL and the one
    // starting the path become a single one.
    ViewRig rig(FileOf({KaldorAudioStream(0, 1000)}), "show.kd");
    rig.Option("EwmGenURL", "http://server:8080/ewmgen/");
    rig.Option("CurrentPath", "/media");
    EXPECT_EQ(Line("<strong>Stream to Mirovo", rig.Page()),
              "<strong>Stream to Mirovo: </strong><a href =\"http://server:8080/ewmgen/media/show.kd\">"
              "http://server:8080/ewmgen/media/show.kd</a>");
    // Here the path has no slash at either end, and one is added before the file name. The space
    // becomes %20 in the address, while the visible text keeps it.
    ViewRig spaced(FileOf({KaldorAudioStream(0, 1000)}), "show.kd");
    spaced.Option("EwmGenURL", "http://server/");
    spaced.Option("CurrentPath", "media dir");
    EXPECT_EQ(Line("<strong>Stream to Mirovo", spaced.Page()),
              "<strong>Stream to Mirovo: </strong><a href =\"http://server/media%20dir/show.kd\">"
              "http://server/media dir/show.kd</a>");
    // Only one of the two options: no link.
    ViewRig half(FileOf({KaldorAudioStream(0, 1000)}));
    half.Option("EwmGenURL", "http://server/");
    EXPECT_EQ(half.Page().find("Stream to Mirovo"), std::string::npos);
}

TEST(KaldorViewSource, TheFilesTextsAreEscaped)
{
    ViewRig rig(FileOf({KaldorAudioStream(0, 1000)}, 0, {"<script>alert(1)</script> & co", "a\"b", "<i>", ""}),
                "media/b&c.kd");
    // The quote and bracket would end the href attribute if they were copied as they are. This
    // also puts a second script tag into the page's input, besides the one in the title.
    rig.Option("EwmGenURL", "http://server/\"><script>/");
    rig.Option("CurrentPath", "/x<y");
    const std::string page = rig.Page();
    // Searches the whole page, so it covers the title and both places where the link is written.
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<i>"), std::string::npos) << page;
    EXPECT_NE(page.find("<strong>Title:</strong> &lt;script&gt;alert(1)&lt;/script&gt; &amp; co<br>\n"), std::string::npos);
    EXPECT_NE(page.find("<strong>Author:</strong> a&quot;b<br>\n"), std::string::npos);
    EXPECT_NE(page.find("<strong>File Name:</strong> media/b&amp;c.kd<br>\n"), std::string::npos);
    // Inside the address the special characters are percent-encoded, not turned into entities,
    // while the slashes between the parts stay.
    EXPECT_NE(page.find("<a href =\"http://server/%22%3E%3Cscript%3E/x%3Cy/media/b%26c.kd\">"), std::string::npos)
        << page;
}

TEST(KaldorViewSource, FailuresComeWithoutAPage)
{
    // Not a Kaldor file: the open fails and so does the source.
    ViewRig broken(KaldorByteVector(64, 'x'));
    // The call itself succeeds even for bytes that are no Kaldor file. The failure comes through
    // InitDone once the pool has been pumped.
    ASSERT_EQ(broken.view->InitViewSource(broken.file, &broken.response, IQZFileViewSource::kHTML, nullptr), QZR_OK);
    broken.pool.Pump();
    ASSERT_EQ(broken.response.inits.size(), 1u);
    EXPECT_TRUE(QZ_FAILED(broken.response.inits[0]));
    // Asking for the source after a failed start must still be answered, once and with a failure.
    broken.view->GetSource();
    broken.pool.Pump();
    ASSERT_EQ(broken.response.sources.size(), 1u);
    EXPECT_TRUE(QZ_FAILED(broken.response.sources[0]));
    EXPECT_TRUE(broken.response.bNull);

    // A stream that cannot be summed up fails the page.
    KaldorMdprFields video = KaldorVideoStream(0, 1000);
    // Video needs its type-specific data, so summing up this stream fails although the file itself
    // opens.
    video.typeSpecific = {};
    ViewRig rig(FileOf({video}));
    rig.Page();
    EXPECT_EQ(rig.response.sources, std::vector<QZRESULT>{QZR_FAIL});
    EXPECT_TRUE(rig.response.bNull);

    // A kind other than raw or HTML.
    ViewRig kind(FileOf({}));
    // The refusal is the return value of the call, so nothing has to be pumped.
    EXPECT_EQ(kind.view->InitViewSource(kind.file, &kind.response, 7, nullptr), QZR_UNEXPECTED);
}

TEST(KaldorViewSource, CloseAndAskAgain)
{
    ViewRig rig(FileOf({KaldorAudioStream(0, 1000)}));
    const std::string first = rig.Page();
    EXPECT_NE(first.find("Auvela Stream - Single Rate"), std::string::npos);
    // Other interfaces come from the format; every request of the format makes its own view source.
    void* p = nullptr;
    // The view source answers only its own interface and passes other requests to the format that
    // made it, so the pointer must be the format's own. Each successful request hands out a
    // reference, hence the Release after it.
    ASSERT_EQ(rig.view->QueryInterface(IID_IQZFileFormatObject, &p), QZR_OK);
    EXPECT_EQ(p, static_cast<IQZFileFormatObject*>(rig.format));
    static_cast<IUnknown*>(p)->Release();
    ASSERT_EQ(static_cast<IQZPlugin*>(rig.format)->QueryInterface(IID_IQZFileViewSource, &p), QZR_OK);
    EXPECT_NE(p, static_cast<void*>(rig.view));
    static_cast<IUnknown*>(p)->Release();
    EXPECT_EQ(rig.view->Close(), QZR_OK);
    EXPECT_EQ(rig.response.closes, std::vector<QZRESULT>{QZR_OK});
    // The rig still holds the view source at this point, so the response has to be let go in Close
    // and not with the last Release.
    EXPECT_EQ(rig.response.refs, 1u);
}

TEST(KaldorViewSource, PlainAuvelaFileWithItsCompanion)
{
    KaldorAuvelaV4Fields f;
    f.texts[0] = "Plain <title>";
    f.interleaveFactor = 1;
    f.blockSize = 100;
    ViewRig rig(KaldorPlainAuvelaV4(f, KaldorByteVector(400, 3)), "media/clip.ew");
    // The companion is found by name: the audio file's name with an "e" added. It has to be in the
    // pool before Page opens the file, and it supplies the second stream of the page.
    rig.pool.files["media/clip.ewe"] = KaldorCompanionFile({{1, 5, {0, 0, 'a'}}});
    // With files handed out later, the page must still wait for both of them and be delivered
    // exactly once.
    rig.pool.handout = KaldorFilePool::Handout::kLater;
    const std::string page = rig.Page();
    EXPECT_EQ(rig.response.sources, std::vector<QZRESULT>{QZR_OK});
    EXPECT_NE(page.find("<strong>Stream: 0</strong>"), std::string::npos) << page;
    EXPECT_NE(page.find("<strong>Stream: 1</strong>"), std::string::npos) << page;
    // The title given in the plain file's own header has to be escaped just like one from a Kaldor
    // file.
    EXPECT_EQ(page.find("<title>"), std::string::npos) << page;
}
