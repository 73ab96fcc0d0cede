/*
 * Drives CRIFFReader over a fake file object in memory and compares what its owner is told with
 * expected text. RiffHarness ties the file, the reader and a logging owner together for one case.
 * A request goes to the reader, AnswerAll or AnswerNext on the file lets the queued answers
 * arrive, and Take hands back the callbacks logged since the previous Take. A test that skips the
 * answering step therefore sees just what the reader reported from inside the request.
 */
#include "framework/formats/kaldor/riff_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/runtime/async_file_object_test_fake.h"
#include "tests/support/kaldor_writer.h"

namespace {

// Records every callback as a line of text.
class RiffTestOwner : public CRIFFResponse {
public:
    QZRESULT RIFFOpenDone(QZRESULT status) override { return Log("open " + Hex(status)); }
    QZRESULT RIFFCloseDone(QZRESULT) override { return QZR_NOTIMPL; }
    QZRESULT RIFFFindChunkDone(QZRESULT status, uint32_t ulSize) override
    {
        return Log("find " + Hex(status) + " " + std::to_string(ulSize));
    }
    QZRESULT RIFFDescendDone(QZRESULT) override { return QZR_NOTIMPL; }
    QZRESULT RIFFAscendDone(QZRESULT) override { return QZR_NOTIMPL; }
    // The buffer is borrowed, so its bytes are copied into lastRead for checks made after the
    // callback. A null buffer is logged as 0 bytes.
    QZRESULT RIFFReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        lastRead = pBuffer ? std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize()) : "";
        return Log("read " + Hex(status) + " " + std::to_string(lastRead.size()));
    }
    QZRESULT RIFFSeekDone(QZRESULT status) override { return Log("seek " + Hex(status)); }
    QZRESULT RIFFGetChunkDone(QZRESULT, uint32_t, IQZBuffer*) override { return QZR_NOTIMPL; }
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    // A bare count that deletes nothing at zero, because the owner is a member of the harness.
    // Tests read it to see whether the reader has given its reference back.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }

    // Joins the logged lines with "; " and empties the log, so two callbacks where one is expected
    // show up as a mismatch, and an empty string means that no callback came.
    std::string Take()
    {
        std::string all;
        for (const std::string& line : events)
            all += (all.empty() ? "" : "; ") + line;
        events.clear();
        return all;
    }

    std::vector<std::string> events;
    std::string lastRead;
    uint32_t refs = 0;

private:
    // Upper-case hex without leading zeros: QZR_OK becomes "0" and a failure its eight digits, as
    // in "80004005".
    static std::string Hex(QZRESULT r)
    {
        char text[16];
        snprintf(text, sizeof text, "%X", uint32_t(r));
        return text;
    }
    QZRESULT Log(std::string line)
    {
        events.push_back(std::move(line));
        return QZR_OK;
    }
};

// Owns one file, reader and owner. The destructor body runs before the members are destroyed, so
// the reader has let go of the owner by the time the owner goes away.
struct RiffHarness {
    explicit RiffHarness(const KaldorByteVector& bytes, FakeAsyncFileObject::Options options = {})
    {
        file = FakeAsyncFileObject::Make("test.kd", bytes, options);
        reader = new CRIFFReader(nullptr, &owner, file);
        // The reader's count starts at 0, so the harness must take its own reference; the
        // destructor's Release is the matching one.
        reader->AddRef();
    }
    ~RiffHarness()
    {
        // The file object holds the reader as its response until the reader closes it.
        reader->Close();
        reader->Release();
        file->Release();
    }
    RiffHarness(const RiffHarness&) = delete;
    RiffHarness& operator=(const RiffHarness&) = delete;

    std::string Open()
    {
        EXPECT_EQ(reader->Open(nullptr), QZR_OK);
        file->AnswerAll();
        return owner.Take();
    }
    // The id must have four characters, since id[0] to id[3] are read; short names are padded with
    // a space, as in "odd ".
    std::string Find(const char* id, bool bFromLast = false)
    {
        EXPECT_EQ(reader->FindChunk(KDFourCC(id[0], id[1], id[2], id[3]), bFromLast), QZR_OK);
        file->AnswerAll();
        return owner.Take();
    }

    RiffTestOwner owner;
    FakeAsyncFileObject* file;
    CRIFFReader* reader;
};

// The chunks start at offsets 0, 18, 28, 39 and 48 and the file ends at 56: an 18-byte file
// header, then bodies of 2, 3, 1 and 0 bytes behind 8-byte chunk headers. MDPR occurs twice so
// that a search from the start and one behind the last hit give different sizes.
KaldorByteVector RiffTestContainer()
{
    KaldorBytes b;
    b.Raw(KaldorFileHeaderChunk(".KDF", 0, 0));
    b.Raw(KaldorChunk("MDPR", {1, 2}));
    b.Raw(KaldorChunk("PROP", {3, 4, 5}));
    b.Raw(KaldorChunk("MDPR", {6}));
    b.Raw(KaldorChunk("ZZZZ", {}));
    return b.Bytes();
}

TEST(RIFFReaderTest, ContainerChunksAreFoundFromTheStartOrBehindTheLastOne)
{
    RiffHarness h(RiffTestContainer());
    EXPECT_EQ(h.Open(), "open 0");
    EXPECT_EQ(h.reader->FileType(), KD_FILE_HEADER_ID);
    EXPECT_EQ(h.file->m_initFlags, std::vector<uint32_t>{5});

    // From-last before any search starts at the first chunk.
    EXPECT_EQ(h.Find(".KDF", true), "find 0 10");
    // The position is behind the 8-byte chunk header, at the first body byte.
    EXPECT_EQ(h.reader->GetOffset(), 8u);
    EXPECT_EQ(h.Find("MDPR", true), "find 0 2");
    ASSERT_EQ(h.reader->Read(2), QZR_OK);
    h.file->AnswerAll();
    EXPECT_EQ(h.owner.Take(), "read 0 2");
    EXPECT_EQ(h.owner.lastRead, std::string("\x01\x02", 2));
    // The search goes on behind the first MDPR and passes PROP, so the size is that of the second
    // one.
    EXPECT_EQ(h.Find("MDPR", true), "find 0 1");
    EXPECT_EQ(h.Find("MDPR", true), "find 80004005 0");
    // Without from-last the search starts over at the first chunk, even after one that ran to the
    // end without a hit.
    EXPECT_EQ(h.Find("PROP"), "find 0 3");
    EXPECT_EQ(h.Find("MDPR"), "find 0 2");
}

TEST(RIFFReaderTest, ContainerChunkSizesBelowTheHeaderEndTheSearch)
{
    // Size 8 is an empty chunk, stepped over with no seek.
    {
        KaldorBytes b;
        b.Raw(KaldorFileHeaderChunk()).Raw(KaldorChunk("EMPT", {})).Raw(KaldorChunk("PROP", {9}));
        RiffHarness h(b.Bytes());
        h.Open();
        const size_t seeksBefore = h.file->m_seeks.size();
        EXPECT_EQ(h.Find("PROP"), "find 0 1");
        // One seek to the first chunk, one over the file header; none over the empty chunk.
        EXPECT_EQ(h.file->m_seeks.size() - seeksBefore, 2u);
    }
    // A container size counts the 8 header bytes, so 0 to 7 leave no valid body length: 7 - 8
    // would wrap in unsigned arithmetic. The search fails even when the bad chunk has the wanted
    // id, and PROP behind it stays out of reach.
    for (uint32_t size = 0; size < 8; ++size) {
        SCOPED_TRACE(size);
        KaldorBytes b;
        b.Raw(KaldorFileHeaderChunk()).Raw(KaldorChunk("BAD!", {0, 0, 0, 0, 0, 0, 0, 0}, size));
        b.Raw(KaldorChunk("PROP", {9}));
        RiffHarness h(b.Bytes());
        h.Open();
        EXPECT_EQ(h.Find("PROP"), "find 80004005 0");
        EXPECT_EQ(h.Find("BAD!"), "find 80004005 0");
    }
}

TEST(RIFFReaderTest, TheEndOfTheFileEndsTheSearch)
{
    // 100 bytes whose first chunk, the file header, has size 92: it ends 8 bytes before the
    // end, too near for another chunk.
    KaldorByteVector header = KaldorBytes().U16(0).U32(0).Bytes();
    header.resize(92 - 8);
    const KaldorByteVector shortFile = KaldorBytes().Raw(KaldorChunk(".KDF", header)).Raw(KaldorChunk("TAIL", {})).Bytes();
    ASSERT_EQ(shortFile.size(), 100u);
    {
        RiffHarness h(shortFile);
        EXPECT_EQ(h.Open(), "open 0");
        EXPECT_EQ(h.Find("PROP"), "find 80004005 0");
        // One read for the open and one for the header at 0. The next chunk would start at 92, and
        // 92 + 8 reaches the file size of 100, so TAIL is not read.
        EXPECT_EQ(h.file->m_reads.size(), 1u + 1u);
    }
    // With the size unknown the search reads on until a header comes back short.
    FakeAsyncFileObject::Options unknown;
    unknown.sizeKnown = false;
    RiffHarness h(shortFile, unknown);
    EXPECT_EQ(h.Open(), "open 0");
    EXPECT_EQ(h.reader->GetFileSize(), 0u);
    EXPECT_EQ(h.Find("PROP"), "find 80004005 0");
    // One read for the open, then headers at 0, at 92 and at 100, where the last comes back short.
    EXPECT_EQ(h.file->m_reads.size(), 1u + 3u);
}

// The padding shows in the reported size for RIFF but not for FORM: a body of 5 bytes is found as
// 6 in the one and 5 in the other. The offsets agree in both, because the step to the next chunk
// is even either way.
TEST(RIFFReaderTest, RiffAndFormChunksArePaddedToEvenOffsets)
{
    const std::vector<KaldorRiffChunk> chunks = {
        {"odd ", {1, 2, 3, 4, 5}, ""}, {"LIST", {7, 7}, "INFO"}, {"next", {8}, ""}};
    struct RiffKindCase {
        KaldorByteVector file;
        uint32_t fileType;
        const char* oddFound;
        const char* nextFound;
    };
    const RiffKindCase cases[] = {{KaldorRiffFile("WAVE", chunks), RIFF_FILE_ID, "find 0 6", "find 0 2"},
                                  {KaldorFormFile("AIFF", chunks), RIFF_FORM_ID, "find 0 5", "find 0 1"}};
    for (const RiffKindCase& c : cases) {
        RiffHarness h(c.file);
        EXPECT_EQ(h.Open(), "open 0");
        EXPECT_EQ(h.reader->FileType(), c.fileType);
        // RIFF reads the form type little-endian, which turns the letters round; the list type
        // checked below has the same letter order in both kinds.
        EXPECT_EQ(h.reader->GetFormType(),
                  c.fileType == RIFF_FILE_ID ? KDFourCC('E', 'V', 'A', 'W') : KDFourCC('A', 'I', 'F', 'F'));
        EXPECT_EQ(h.Find("odd "), c.oddFound);
        EXPECT_EQ(h.Find("next", true), c.nextFound);
        // 12 bytes of file header and form type, 8 + 5 + 1 pad for "odd ", 8 + 4 + 2 for the LIST
        // with its type, then the 8-byte header of "next": 48.
        EXPECT_EQ(h.reader->GetOffset(), 12u + 14u + 14u + 8u);
        // The size of 6 counts the 4-byte list type and the 2 body bytes, though the position is
        // already behind the type.
        EXPECT_EQ(h.Find("LIST"), "find 0 6");
        EXPECT_EQ(h.reader->GetListType(), KDFourCC('I', 'N', 'F', 'O'));
        EXPECT_EQ(h.reader->GetOffset(), 12u + 14u + 12u);
    }
}

TEST(RIFFReaderTest, FileSeeksStayWithinTheKnownSize)
{
    const KaldorByteVector bytes = RiffTestContainer();
    RiffHarness h(bytes);
    h.Open();
    EXPECT_EQ(h.reader->FileSeek(int64_t(bytes.size())), QZR_OK);
    h.file->AnswerAll();
    EXPECT_EQ(h.owner.Take(), "seek 0");
    EXPECT_EQ(h.reader->GetOffset(), bytes.size());
    // The request itself returns QZR_OK; the refusal comes through the callback, before the file
    // answers anything.
    EXPECT_EQ(h.reader->FileSeek(int64_t(bytes.size()) + 1), QZR_OK);
    EXPECT_EQ(h.owner.Take(), "seek 80004005");

    FakeAsyncFileObject::Options unknown;
    unknown.sizeKnown = false;
    RiffHarness u(bytes, unknown);
    u.Open();
    // An unknown size counts as 0 and refuses even offset 0.
    EXPECT_EQ(u.reader->FileSeek(0), QZR_OK);
    EXPECT_EQ(u.owner.Take(), "seek 80004005");
    // A relative seek needs no size.
    EXPECT_EQ(u.reader->Seek(-8, true), QZR_OK);
    u.file->AnswerAll();
    EXPECT_EQ(u.owner.Take(), "seek 0");
    EXPECT_EQ(u.reader->GetOffset(), 0u);
    // The size told later is taken from the stat answer.
    u.file->TellSize();
    u.file->AnswerAll();
    EXPECT_EQ(u.reader->GetFileSize(), bytes.size());
}

TEST(RIFFReaderTest, CancelledSeeksAndSecondRequestsAreNotAnswered)
{
    FakeAsyncFileObject::Options later;
    later.answerLater = true;
    const KaldorByteVector bytes = RiffTestContainer();
    RiffHarness h(bytes, later);
    // Delivers answers queued since the reader was built, so that those counted below belong to
    // the seeks.
    h.file->AnswerAll();
    h.Open();
    ASSERT_EQ(h.reader->Seek(4, false), QZR_OK);
    EXPECT_EQ(h.reader->Read(4), QZR_UNEXPECTED);
    EXPECT_EQ(h.reader->FindChunk(KD_PROP_ID, false), QZR_UNEXPECTED);
    // A second seek made on the file object directly supersedes the reader's.
    h.file->Seek(uint32_t(0), false);
    // This answers the superseded seek. The owner hears nothing and the reader stays busy, hence
    // the refused read; the next answer completes the seek.
    EXPECT_TRUE(h.file->AnswerNext());
    EXPECT_EQ(h.owner.Take(), "");
    EXPECT_EQ(h.reader->Read(4), QZR_UNEXPECTED);
    EXPECT_TRUE(h.file->AnswerNext());
    EXPECT_EQ(h.owner.Take(), "seek 0");
}

// A seek while a read still waits (its bytes not yet there) is taken: the read's answer is
// ignored, the seek is answered and the position is its target.
TEST(RIFFReaderTest, ASeekReplacesAReadStillWaiting)
{
    FakeAsyncFileObject::Options later;
    later.answerLater = true;
    const KaldorByteVector bytes = RiffTestContainer();
    RiffHarness h(bytes, later);
    h.file->AnswerAll();
    h.Open();
    ASSERT_EQ(h.reader->Read(4), QZR_OK);
    // No chunk has been found yet, so the body start is 0 and the target is offset 12.
    ASSERT_EQ(h.reader->Seek(12, false), QZR_OK);
    h.file->AnswerAll();
    EXPECT_EQ(h.owner.Take(), "seek 0");
    EXPECT_EQ(h.reader->GetOffset(), 12u);
    ASSERT_EQ(h.reader->Read(4), QZR_OK);
    h.file->AnswerAll();
    EXPECT_EQ(h.owner.Take(), "read 0 4");
    EXPECT_EQ(h.owner.lastRead, std::string(reinterpret_cast<const char*>(bytes.data()) + 12, 4));
}

TEST(RIFFReaderTest, OffsetsBeyond32BitsNeedTheSecondInterface)
{
    FakeAsyncFileObject::Options only1;
    only1.offersFileObject2 = false;
    RiffHarness h(RiffTestContainer(), only1);
    h.Open();
    // The refusal is the return value alone: no callback is logged, and the reader can take the
    // next request at once.
    EXPECT_EQ(h.reader->Seek(int64_t(1) << 32, false), QZR_FAIL);
    EXPECT_EQ(h.reader->Read(4), QZR_OK);
    h.file->AnswerAll();
    EXPECT_EQ(h.owner.Take(), "read 0 4");

    RiffHarness h2(RiffTestContainer());
    h2.Open();
    // Seek, unlike FileSeek, does not compare the target with the file size, so an offset far
    // behind the end is accepted.
    EXPECT_EQ(h2.reader->Seek(int64_t(1) << 32, false), QZR_OK);
    h2.file->AnswerAll();
    EXPECT_EQ(h2.owner.Take(), "seek 0");
    EXPECT_TRUE(h2.file->m_seeksThrough2.back());
    EXPECT_EQ(h2.file->m_seeks.back(), uint64_t(1) << 32);
}

TEST(RIFFReaderTest, ShortFileHeadersAndFailedInitsFailTheOpen)
{
    RiffHarness shortHeader(KaldorByteVector{'.', 'K', 'D'});
    EXPECT_EQ(shortHeader.Open(), "open 80004005");
    // Ten bytes hold the 8-byte header but only 2 of the 4 bytes of the form type.
    RiffHarness shortForm(KaldorTruncated(KaldorRiffFile("WAVE", {}), 10));
    EXPECT_EQ(shortForm.Open(), "open 80004005");
    RiffHarness failing(RiffTestContainer());
    failing.file->m_initStatus = QZR_DOC_MISSING;
    EXPECT_EQ(failing.Open(), "open 80040008");
    // Close gives everything up and the owner's reference back.
    RiffHarness closing(RiffTestContainer());
    closing.Open();
    closing.reader->Close();
    EXPECT_EQ(closing.owner.refs, 0u);
    EXPECT_EQ(closing.file->m_closeCount, 1);
    EXPECT_EQ(closing.reader->Read(4), QZR_UNEXPECTED);
}

}  // namespace
