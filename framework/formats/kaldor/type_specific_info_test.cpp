// The stream summaries: common properties, durations, frame rates, live-text items, the
// multi-rate video encodings, audio encoding names and levels, the rule-book pairings, and
// the failures of Attach. Headers are made here as the Kaldor format gives them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/formats/kaldor/kaldor_test_fakes.h"
#include "framework/formats/kaldor/type_specific_info.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/kaldor_writer.h"

namespace {

// Makes what each test needs: a context, headers built on it, and a section's text as one string.
// The rig owns one reference to the context and one to every header it made. Declare it before the
// infos in a test, since locals are destroyed in reverse order and the infos must be gone before
// the rig gives those references back.
struct SummaryRig {
    // The context comes from the member's initializer, which has run by the time this body is
    // entered, so the pointer is set here. This reference is the one the destructor releases.
    SummaryRig() { context->AddRef(); }
    ~SummaryRig()
    {
        // The headers are released before the context, because they were created with it.
        for (IQZValues* pHeader : made)
            pHeader->Release();
        context->Release();
    }
    // A copy would hold the same raw pointers and release each of them a second time.
    SummaryRig(const SummaryRig&) = delete;
    SummaryRig& operator=(const SummaryRig&) = delete;

    // The cast names one base, IQZErrorMessages, and the return then converts that to IUnknown. A
    // direct conversion would not compile if the context class reached IUnknown through more than
    // one interface.
    IUnknown* Context() { return static_cast<IQZErrorMessages*>(context); }
    // Makes a header property by property, with no file parsed. The result is borrowed: the rig
    // releases it, so a test must not. A name left out of the maps is truly absent from the
    // header, which is how the tests reach the fallbacks and failures of Attach.
    IQZValues* Header(const std::map<std::string, std::string>& texts, const std::map<std::string, uint32_t>& numbers = {},
                      const KaldorByteVector* pOpaque = nullptr)
    {
        IQZValues* pHeader = nullptr;
        CreateValuesCCF(pHeader, Context());
        // A std::map is walked in key order, so the properties are set sorted by name and not in
        // the order written in the test.
        for (const auto& [name, value] : texts)
            SetCStringPropertyCCF(pHeader, name.c_str(), value.c_str(), Context());
        for (const auto& [name, value] : numbers)
            pHeader->SetPropertyULONG32(name.c_str(), value);
        // Null means no OpaqueData property at all, which is a different case from a buffer of no
        // bytes. AttachFailures depends on this to get QZR_UNEXPECTED.
        if (pOpaque)
            SetBufferPropertyCCF(pHeader, "OpaqueData", pOpaque->data(), uint32_t(pOpaque->size()), Context());
        made.push_back(pHeader);
        return pHeader;
    }
    // Queues the section and drains it into a string. The result of QueueInfoInHTML is dropped, so
    // a test that cares about a failure has to call that method itself, as AttachFailures does.
    static std::string Section(ITypeSpecificInfo& info)
    {
        CBigByteGrowingQueue queue(100, 1);
        info.QueueInfoInHTML(&queue);
        // The string gets its full size first because DeQueue writes into its storage. Sizing it
        // by the queued bytes takes the whole section in one call.
        std::string text(queue.GetQueuedBytes(), '\0');
        queue.DeQueue(text.data(), uint32_t(text.size()));
        return text;
    }

    KaldorTestContext* context = new KaldorTestContext;
    std::vector<IQZValues*> made;
};

// One single-rate audio header. The default rate of 8000 is what appears as "8 Khz" in the
// multi-rate audio test, so changing it breaks that expectation.
KaldorByteVector AuvelaHeader(const std::string& codec, uint16_t flavor, uint16_t sampleRate = 8000)
{
    KaldorAuvelaV4Fields f;
    f.codecId = codec;
    f.flavor = flavor;
    f.sampleRate = sampleRate;
    return KaldorAuvelaV4Header(f);
}

// One video record. The frame rate is 16.16 fixed point: 15u << 16 is read back as 15.0. The
// version goes into the second half of the private data and matters for "TW40", where it decides
// between two display names.
KaldorByteVector VideoRecord(const std::string& codec, uint16_t width, uint16_t height, uint32_t fps16,
                             uint32_t version = 0)
{
    KaldorVideoHeaderFields f;
    f.codec = codec;
    f.width = width;
    f.height = height;
    f.framesPerSecond = fps16;
    f.privateData = std::make_pair(0u, version);
    return KaldorVideoHeader(f);
}

}  // namespace

// Durations are given in milliseconds: 83456 is 1 minute (60000), 23 seconds (23000) and 456 left
// over. The second value leaves 50, which must be padded to "050", as "01:23.50" would read as
// half a second.
TEST(KaldorStreamSummary, DurationsShowMillisecondsInThreeDigits)
{
    SummaryRig rig;
    CUnknownStream a(rig.Context());
    ASSERT_EQ(a.Attach(rig.Header({{"MimeType", "x/y"}}, {{"Duration", 83456}})), QZR_OK);
    EXPECT_EQ(a.GetDurationText(), "01:23.456");
    CUnknownStream b(rig.Context());
    ASSERT_EQ(b.Attach(rig.Header({{"MimeType", "x/y"}}, {{"Duration", 83050}})), QZR_OK);
    EXPECT_EQ(b.GetDurationText(), "01:23.050");
    EXPECT_NE(SummaryRig::Section(b).find("<strong>Duration:</strong> 01:23.050 <br>\n"), std::string::npos);
    // 0 and 0xFFFFFFFF have no duration line.
    for (uint32_t ulNone : {0u, 0xFFFFFFFFu}) {
        CUnknownStream c(rig.Context());
        ASSERT_EQ(c.Attach(rig.Header({{"MimeType", "x/y"}}, {{"Duration", ulNone}})), QZR_OK);
        EXPECT_FALSE(c.HasDuration());
        // Searches for the bare word, so neither the line nor an empty label may remain.
        EXPECT_EQ(SummaryRig::Section(c).find("Duration"), std::string::npos);
    }
}

// Compares the whole section, so order and line ends are fixed as well as the escaping. With no
// rule book the bit rates come from the header's own numbers, 16000 giving 16.0 Kbps.
// ViewSourceInfoHeaders switches on the generic lines: the number Level comes before the string
// Note, while Preroll, the stream number and the switch itself get no generic line.
TEST(KaldorStreamSummary, SectionHeadEscapesTheFilesTexts)
{
    SummaryRig rig;
    CUnknownStream info(rig.Context());
    ASSERT_EQ(info.Attach(rig.Header({{"MimeType", "x/<b>"}, {"StreamName", "A & <script>"}, {"Note", "\"q\"<i>"}},
                                     {{"StreamNumber", 3}, {"MaxBitRate", 16000}, {"AvgBitRate", 8000},
                                      {"ViewSourceInfoHeaders", 1}, {"Level", 7}, {"Preroll", 5}})),
              QZR_OK);
    EXPECT_EQ(SummaryRig::Section(info),
              "<strong>Stream: 3</strong> A &amp; &lt;script&gt;</font>\n<ul>"
              "<li><font face=\"Arial, Helvetica, sans-serif\"><strong>MIME type: </strong>x/&lt;b&gt;<br>\n</font>"
              "<li><font face=\"Arial, Helvetica, sans-serif\"><strong>Max Stream Bit Rate: </strong>16.0 Kbps<br>\n</font>"
              "<li><font face=\"Arial, Helvetica, sans-serif\"><strong>Avg Stream Bit Rate: </strong>8.0 Kbps<br>\n</font>"
              "<li><font face=\"Arial, Helvetica, sans-serif\"><strong>Level: </strong>7<br>\n</font>"
              "<li><font face=\"Arial, Helvetica, sans-serif\"><strong>Note: </strong>&quot;q&quot;&lt;i&gt;<br>\n</font>"
              "</ul><font face=\"Arial, Helvetica, sans-serif\">\n");
    // The rates 16.0 and 8.0 are both known and differ, which is the condition for a variable
    // rate.
    EXPECT_TRUE(info.IsVBR());
    EXPECT_EQ(info.GetPlayerRequired(), 0);
}

// The properties would give 1.0 for both rates, so 9.0 and 7.0 can only come from the rule book.
// The average is the second rule's 7000 alone and not the sum of the two rules, which would be
// 12.0.
TEST(KaldorStreamSummary, BitRatesComeFromTheRuleBookFirst)
{
    SummaryRig rig;
    CUnknownStream info(rig.Context());
    ASSERT_EQ(info.Attach(rig.Header({{"MimeType", "x/y"},
                                      {"ASMRuleBook", "#($Bandwidth>=1),AverageBandwidth=5000,MaximumBandwidth=9000;"
                                                      "AverageBandwidth=7000;"}},
                                     {{"MaxBitRate", 1000}, {"AvgBitRate", 1000}})),
              QZR_OK);
    EXPECT_FLOAT_EQ(info.GetMaxBitRate(), 9.0f);
    EXPECT_FLOAT_EQ(info.GetAvgBitRate(), 7.0f);
}

TEST(KaldorStreamSummary, FrameRatesAreListedOnce)
{
    SummaryRig rig;
    CVideoInfo info(rig.Context());
    info.AddToAllFrameRatesList(15.0);
    info.AddToAllFrameRatesList(15.0);
    // The text "5.0" is also the tail of "15.0", so a plain substring search of the list would
    // wrongly take this rate for a known one. Entries have to be compared whole.
    info.AddToAllFrameRatesList(5.0);
    info.AddToAllFrameRatesList(5.0);
    // Repeats a rate that is no longer the last entry, so comparing with the last one only would
    // not be enough.
    info.AddToAllFrameRatesList(15.0);
    EXPECT_EQ(info.FrameRates(), "15.0, 5.0");
}

// The angle brackets around the tag are dropped and the rest is split into name and value pairs.
// The tag's name stays with its first parameter, hence "window type".
TEST(KaldorStreamSummary, LiveTextListsItsParameters)
{
    SummaryRig rig;
    const std::string text = "<window type=generic duration=60>";
    // The bytes carry no terminating zero, so the parser has to go by the buffer's length.
    const KaldorByteVector opaque(text.begin(), text.end());
    CLiveLettoraInfo info(rig.Context());
    ASSERT_EQ(info.Attach(rig.Header({{"MimeType", "application/vnd.tq-lettora"}}, {}, &opaque)), QZR_OK);
    const std::string section = SummaryRig::Section(info);
    EXPECT_NE(section.find("<li><font face=\"Arial, Helvetica, sans-serif\"><B>window type</B>=generic<br>\n</font>"
                           "<li><font face=\"Arial, Helvetica, sans-serif\"><B>duration</B>=60<br>\n</font></ul>"),
              std::string::npos)
        << section;
    EXPECT_EQ(section.substr(section.size() - 5), "</ul>");
    EXPECT_EQ(info.GetPlayerRequired(), 6);

    // Markup in the parameters stays text.
    const std::string hostile = "<a <img=\"x\"onerror=1 b=&amp>";
    // The tag opens inside a parameter and a quote is followed directly by another attribute, so
    // the splitting cannot be relied on to break the markup up. It is the escaping of each piece
    // that keeps it from reaching the page as a tag.
    const KaldorByteVector bytes(hostile.begin(), hostile.end());
    CLiveLettoraInfo other(rig.Context());
    ASSERT_EQ(other.Attach(rig.Header({{"MimeType", "application/vnd.tq-lettora"}}, {}, &bytes)), QZR_OK);
    const std::string escaped = SummaryRig::Section(other);
    EXPECT_EQ(escaped.find("<img"), std::string::npos) << escaped;
    EXPECT_NE(escaped.find("&lt;img"), std::string::npos) << escaped;
}

TEST(KaldorStreamSummary, MultiRateVideoListsOneEncodingPerMappedSubHeader)
{
    SummaryRig rig;
    // Rules 0 and 1 go to sub-header 0, rule 2 to sub-header 1; sub-header 2 has no rule and
    // sub-header 3 only a rule without bandwidth.
    const KaldorByteVector opaque = KaldorMultiStreamHeader(
        {0, 0, 1, 3}, {VideoRecord("TW40", 320, 240, 15u << 16, 3u << 13), VideoRecord("TW20", 160, 120, 15u << 16),
                       VideoRecord("TW30", 80, 60, 5u << 16), VideoRecord("TW10", 80, 60, 5u << 16)});
    CVideoInfo info(rig.Context());
    ASSERT_EQ(info.Attach(rig.Header({{"MimeType", "video/x-qj-vistrel"},
                                      {"ASMRuleBook", "#($Bandwidth>=34000),AverageBandwidth=20000;"
                                                      "#($Bandwidth>=34000),AverageBandwidth=14000;"
                                                      "#($Bandwidth<34000),AverageBandwidth=22000;"
                                                      "#($OldQJMPlayer),Priority=5;"}},
                                     {}, &opaque)),
              QZR_OK);
    ASSERT_EQ(info.Encodings().size(), 2u);
    EXPECT_EQ(info.Encodings()[0].ulBitRate, 34000u);
    EXPECT_STREQ(info.Encodings()[0].pszName, "Vistrel 10");
    EXPECT_EQ(info.Encodings()[1].ulBitRate, 22000u);
    EXPECT_STREQ(info.Encodings()[1].pszName, "Vistrel Q7");
    EXPECT_TRUE(info.IsCorvantaStream());
    EXPECT_EQ(info.GetWidth(), 320u);
    EXPECT_EQ(info.GetHeight(), 240u);
    // The 5.0 comes from the last two records, which have no encoding in the list: frame rates are
    // gathered from records whether or not a rule gives them bandwidth.
    EXPECT_EQ(info.FrameRates(), "15.0, 5.0");
    // No encoding has the old-player flag.
    EXPECT_EQ(info.GetPlayerRequired(), 6);
    const std::string section = SummaryRig::Section(info);
    EXPECT_NE(section.find("<strong>Corvanta Video Codecs: </strong><br>\n</font><ul>"
                           "<li><font face=\"Arial, Helvetica, sans-serif\">34.0 Kbps (Vistrel 10)</font>"
                           "<li><font face=\"Arial, Helvetica, sans-serif\">22.0 Kbps (Vistrel Q7)</font></ul></ul>"),
              std::string::npos)
        << section;
    EXPECT_NE(section.find("<strong>Dimensions: </strong>320x240"), std::string::npos);
}

TEST(KaldorStreamSummary, VideoNamesAndLevels)
{
    SummaryRig rig;
    // "TW40" appears twice because its name depends on the version: 2u << 13 gives Vistrel 9 and
    // 3u << 13 gives Vistrel 10. "ABCD" stands for an unknown codec, which shares the name
    // "Vistrel" with "TW10" but gets level 5 instead of 4.
    const struct {
        const char* codec;
        uint32_t version;
        const char* name;
        int32_t level;
    } cases[] = {{"CLV1", 0, "Vistrel Fractal", 4}, {"TW10", 0, "Vistrel", 4},      {"TW20", 0, "Vistrel Q7", 6},
                 {"TW30", 0, "Vistrel 8", 8},       {"TW40", 2u << 13, "Vistrel 9", 8}, {"TW40", 3u << 13, "Vistrel 10", 8},
                 {"TW4X", 0, "Vistrel Experimental", 8}, {"ABCD", 0, "Vistrel", 5}};
    for (const auto& c : cases) {
        const KaldorByteVector opaque = VideoRecord(c.codec, 176, 144, 12u << 16, c.version);
        CVideoInfo info(rig.Context());
        ASSERT_EQ(info.Attach(rig.Header({{"MimeType", "video/x-qj-vistrel"}, {"ASMRuleBook", "AverageBandwidth=8000;"}},
                                         {}, &opaque)),
                  QZR_OK);
        ASSERT_EQ(info.Encodings().size(), 1u) << c.codec;
        EXPECT_STREQ(info.Encodings()[0].pszName, c.name) << c.codec;
        EXPECT_EQ(info.GetPlayerRequired(), c.level) << c.codec;
        // The opaque data is a bare record without a multi-rate header, so there is one encoding
        // and no Corvanta stream.
        EXPECT_FALSE(info.IsCorvantaStream());
    }
    // Encrypted raises the level to 8.
    const KaldorByteVector opaque = VideoRecord("TW10", 176, 144, 12u << 16);
    // In the table above the same codec needs only level 4, so the 8 here is due to the encrypted
    // MIME type alone.
    CVideoInfo secure(rig.Context());
    ASSERT_EQ(secure.Attach(rig.Header({{"MimeType", "video/x-qj-vistrel-encrypted"}, {"ASMRuleBook", "AverageBandwidth=1;"}},
                                       {}, &opaque)),
              QZR_OK);
    EXPECT_TRUE(secure.IsEncrypted());
    EXPECT_EQ(secure.GetPlayerRequired(), 8);
}

// Flavour 17 is where the label of "tarv" becomes "Auvela 8"; the next test has flavour 16 still
// at "Auvela Q7". The rate 44100 is shown as a whole 44, without the tenth.
TEST(KaldorStreamSummary, AuvelaFlavourSeventeen)
{
    SummaryRig rig;
    const KaldorByteVector opaque = AuvelaHeader("tarv", 17, 44100);
    CAudioInfo info(rig.Context());
    ASSERT_EQ(info.Attach(rig.Header({{"MimeType", "audio/x-qj-auvela"}, {"ASMRuleBook", "AverageBandwidth=16000;"}}, {},
                                     &opaque)),
              QZR_OK);
    ASSERT_EQ(info.Encodings().size(), 1u);
    EXPECT_STREQ(info.Encodings()[0]->pszFlavourText, "16 Kbps Stereo Music - Auvela");
    EXPECT_STREQ(info.Encodings()[0]->pszCodecLabel, "Auvela 8");
    EXPECT_EQ(info.GetPlayerRequired(), 6);
    // The sample rate is shown in kilohertz.
    EXPECT_NE(SummaryRig::Section(info).find("<strong>Audio Codec:</strong> <br>\n</font><ul>"
                                             "<li><font face=\"Arial, Helvetica, sans-serif\">"
                                             "16 Kbps Stereo Music - Auvela (Auvela 8)  44 Khz</font></ul>"),
              std::string::npos)
        << SummaryRig::Section(info);

    // Uses the same bytes as the plain stream, which needed 6, so only the MIME type raises the
    // level.
    CAudioInfo secure(rig.Context());
    ASSERT_EQ(secure.Attach(rig.Header({{"MimeType", "audio/x-qj-auvela-encrypted"}, {"ASMRuleBook", "AverageBandwidth=1;"}},
                                       {}, &opaque)),
              QZR_OK);
    EXPECT_EQ(secure.GetPlayerRequired(), 8);
}

TEST(KaldorStreamSummary, AudioNamesAndLevels)
{
    SummaryRig rig;
    // The rows sit at the edges of the flavour ranges, such as 16, 26 and 27 for "tarv" or 7 and 8
    // for "atrc". A flavour without a text gives an empty string and not null, since EXPECT_STREQ
    // tells the two apart. The label and level that remain in that case differ by codec, so a
    // change to one codec's range needs its own rows here.
    const struct {
        const char* codec;
        uint16_t flavor;
        const char* text;
        const char* label;
        int32_t level;
    } cases[] = {{"tarv", 0, "8 Kbps Music - Auvela", "Auvela Q7", 6},
                 {"tarv", 16, "32 Kbps Music High Response - Auvela", "Auvela Q7", 6},
                 {"tarv", 26, "12 Kbps Stereo Music - Auvela", "Auvela 8", 6},
                 {"tarv", 27, "", "Auvela", 6},
                 {"sipr", 1, "8.5 Kbps - Auvela", "Auvela 4.0", 4},
                 {"sipr", 3, "16 Kbps - Auvela", "Auvela 5.0", 5},
                 {"sipr", 4, "", "Auvela 5.0", 0},
                 {"dnet", 6, "16 Kbps Music - Low Response", "Auvela 3.0", 3},
                 {"dnet", 12, "", "Auvela 3.0", 3},
                 {"lpcJ", 0, "8 Kbps Voice", "Auvela 1.0", 1},
                 {"14_4", 0, "8 Kbps Voice", "Auvela 1.0", 1},
                 {"28_8", 0, "15.2 Kbps Voice", "Auvela 2.0", 2},
                 {"atrc", 7, "352 kbps Stereo Music - EW 8", "Auvela 8 - ATRAC3", 8},
                 {"atrc", 8, "", "Sony ATRAC3", 8},
                 {"ewac", 0, "Auvela - AAC", "Auvela 10", 8},
                 {"cook", 0, "", "Auvela", 5}};
    for (const auto& c : cases) {
        const KaldorByteVector opaque = AuvelaHeader(c.codec, c.flavor);
        CAudioInfo info(rig.Context());
        // The rule book says 1 bit per second in every row, yet the texts still read 8 or 352
        // Kbps: they come from codec and flavour and not from the bandwidth.
        ASSERT_EQ(info.Attach(rig.Header({{"MimeType", "audio/x-qj-auvela"}, {"ASMRuleBook", "AverageBandwidth=1;"}}, {},
                                         &opaque)),
                  QZR_OK)
            << c.codec;
        ASSERT_EQ(info.Encodings().size(), 1u);
        EXPECT_STREQ(info.Encodings()[0]->pszFlavourText, c.text) << c.codec << c.flavor;
        EXPECT_STREQ(info.Encodings()[0]->pszCodecLabel, c.label) << c.codec << c.flavor;
        EXPECT_EQ(info.GetPlayerRequired(), c.level) << c.codec << c.flavor;
    }
}

TEST(KaldorStreamSummary, MultiRateAudioTakesTheOldPlayerEncodingsLevel)
{
    SummaryRig rig;
    const KaldorByteVector opaque = KaldorMultiStreamHeader({0, 1}, {AuvelaHeader("tarv", 17), AuvelaHeader("dnet", 3)});
    CAudioInfo info(rig.Context());
    ASSERT_EQ(info.Attach(rig.Header({{"MimeType", "audio/x-qj-auvela"},
                                      {"ASMRuleBook", "#($OldQJMPlayer==0),AverageBandwidth=16000;"
                                                      "#($OldQJMPlayer),AverageBandwidth=20000;"}},
                                     {}, &opaque)),
              QZR_OK);
    ASSERT_EQ(info.Encodings().size(), 2u);
    EXPECT_TRUE(info.Encodings()[0]->bOldPlayer);
    EXPECT_TRUE(info.Encodings()[1]->bOldPlayer);
    // The 6 is the level of the "tarv" encoding; the "dnet" rows of the previous test have 3.
    EXPECT_EQ(info.GetPlayerRequired(), 6);
    const std::string section = SummaryRig::Section(info);
    EXPECT_NE(section.find("(Auvela 8)  8 Khz - Backwards Compatibility Stream</font>"), std::string::npos) << section;
    EXPECT_NE(section.find("<strong>Corvanta Audio Codecs: </strong>"), std::string::npos);
}

// Each block changes one input of a working header where it can. Video and audio need both
// OpaqueData and a rule book, and the two absences give different codes: QZR_UNEXPECTED for the
// buffer and QZR_OUTOFMEMORY for the rule book. Callers can tell them apart, so keep the codes as
// they are.
TEST(KaldorStreamSummary, AttachFailures)
{
    SummaryRig rig;
    const KaldorByteVector video = VideoRecord("TW10", 1, 1, 1);
    const KaldorByteVector broken = {'M', 'L', 'T', 'I', 0, 1, 0, 0, 0, 2, 0, 0, 0, 9, 1};
    const KaldorByteVector shortAudio = KaldorTruncated(AuvelaHeader("tarv", 1), 20);
    const std::string book = "AverageBandwidth=1;";
    {
        CVideoInfo info(rig.Context());
        EXPECT_EQ(info.Attach(rig.Header({{"MimeType", "video/x-qj-vistrel"}, {"ASMRuleBook", book}})), QZR_UNEXPECTED);
        // The null queue shows that after a failed Attach the method returns before it writes
        // anything.
        EXPECT_EQ(info.QueueInfoInHTML(nullptr), QZR_UNEXPECTED);
    }
    {
        CVideoInfo info(rig.Context());
        EXPECT_EQ(info.Attach(rig.Header({{"MimeType", "video/x-qj-vistrel"}}, {}, &video)), QZR_OUTOFMEMORY);
    }
    {
        CVideoInfo info(rig.Context());
        EXPECT_EQ(info.Attach(rig.Header({{"MimeType", "video/x-qj-vistrel"}, {"ASMRuleBook", book}}, {}, &broken)),
                  QZR_INVALID_FILE);
    }
    {
        CUnknownStream info(rig.Context());
        // A stream without its own summary still has its multi-rate header parsed, so the bytes
        // that fail for video fail here with the same code.
        EXPECT_EQ(info.Attach(rig.Header({{"MimeType", "x/y"}, {"ASMRuleBook", book}}, {}, &broken)), QZR_INVALID_FILE);
    }
    {
        CAudioInfo info(rig.Context());
        EXPECT_EQ(info.Attach(rig.Header({{"MimeType", "audio/x-qj-auvela"}, {"ASMRuleBook", book}})), QZR_UNEXPECTED);
    }
    {
        CAudioInfo info(rig.Context());
        // The buffer holds a video record, which is no audio header either, but the missing rule
        // book is what gets reported.
        EXPECT_EQ(info.Attach(rig.Header({{"MimeType", "audio/x-qj-auvela"}}, {}, &video)), QZR_OUTOFMEMORY);
    }
    {
        CAudioInfo info(rig.Context());
        // Only failure is required here, not a particular code.
        EXPECT_TRUE(QZ_FAILED(info.Attach(rig.Header({{"MimeType", "audio/x-qj-auvela"}, {"ASMRuleBook", book}}, {}, &shortAudio))));
    }
    for (bool bText : {true, false}) {
        CLiveLettoraInfo text(rig.Context());
        CLiveImagoraInfo slides(rig.Context());
        // The cast on one arm makes both arms lvalues of the base class, so the reference binds to
        // the object itself. The base is abstract and cannot be copied, so no temporary could be
        // made.
        ITypeSpecificInfo& info = bText ? static_cast<ITypeSpecificInfo&>(text) : slides;
        EXPECT_EQ(info.Attach(rig.Header({{"MimeType", "application/vnd.tq-lettora"}})), QZR_UNEXPECTED);
    }
}

// The one threshold, 20000, splits the range in two, and each part lists the properties of the
// rule with the same number. The value 123456789 is divided by 1000 and shown with one decimal as
// 123456.8, so all its leading digits must survive the parsing.
TEST(KaldorStreamSummary, RuleBookPairingsKeepWholeNumbers)
{
    SummaryRig rig;
    CASMInfo info(rig.Context());
    ASSERT_EQ(info.Attach(rig.Header({{"ASMRuleBook", "#($Bandwidth<20000),Stream0Bandwidth=123456789;"
                                                      "#($Bandwidth>=20000),Stream0Bandwidth=16000,Stream1=<b>;"}})),
              QZR_OK);
    EXPECT_EQ(info.GetPlayerRequired(), 5);
    const std::string section = SummaryRig::Section(info);
    EXPECT_NE(section.find("<b>0.0  - 20.0 Kbps</b></font><ul>"
                           "<li><font face=\"Arial, Helvetica, sans-serif\">Stream0Bandwidth = 123456.8 Kbps<br>\n</font></ul>"),
              std::string::npos)
        << section;
    EXPECT_NE(section.find("<b>20.0  and above</b></font><ul>"), std::string::npos) << section;
    EXPECT_EQ(section.find("=<b>"), std::string::npos);
    // The section starts directly with its heading and has no stream number or MIME type before
    // it. The 38 characters end just short of the last tag's closing bracket.
    EXPECT_EQ(section.substr(0, 38), "<strong>Stream Pairings</strong></font");
}
