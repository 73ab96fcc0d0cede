// Recognition through a file object: initialisation, the first read, the zero prefix skipped
// and topped up by a second read, and every failure answered once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/file_object_test_fakes.h"
#include "framework/runtime/file_recognizer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Counts the answers as well as recording the last one, so that a recognition answered twice, or
// not at all, shows up in the tests.
class RecordingRecognizerResponse : public IQZFileRecognizerResponse {
public:
    virtual ~RecordingRecognizerResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFileRecognizerResponse),
                                            QZ_QI_UNKNOWN_ENTRY(IQZFileRecognizerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetMimeTypeDone(QZRESULT status, IQZBuffer* pMimeType) override
    {
        ++m_ulAnswers;
        m_status = status;
        m_mime = pMimeType ? reinterpret_cast<const char*>(pMimeType->GetBuffer()) : "";
        // Kept apart from m_mime, where a null buffer and an empty text would look the same.
        m_bHadType = pMimeType != nullptr;
        return QZR_OK;
    }

    uint32_t m_ulAnswers = 0;
    QZRESULT m_status = QZR_OK;
    std::string m_mime;
    bool m_bHadType = false;
};

// Pads with 0x11, which is not zero and so is never taken for a prefix to skip. The text is never
// cut: Text("OggS", 0) is still four bytes long.
Bytes Text(const std::string& text, size_t size)
{
    Bytes bytes(text.begin(), text.end());
    bytes.resize(std::max(size, bytes.size()), 0x11);
    return bytes;
}

// The start of an ISO media file: a box length of 0x18, the box type "ftyp" and the brand "isom".
// Its three leading zeros are followed by a byte that is not zero, so the recognizer skips
// nothing.
Bytes Ftyp(size_t size)
{
    Bytes bytes = {0x00, 0x00, 0x00, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'};
    bytes.resize(size, 0x22);
    return bytes;
}

Bytes ZeroPrefixed(size_t zeros, const Bytes& rest)
{
    Bytes bytes(zeros, 0);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

class FileRecognizerFlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_pRecognizer = new CQZFileRecognizer;
        m_pRecognizer->AddRef();
        m_pResponse = new RecordingRecognizerResponse;
        m_pResponse->AddRef();
    }
    // Gives back the references taken in SetUp. File objects are not covered, so each test
    // releases its own.
    void TearDown() override
    {
        m_pRecognizer->Release();
        m_pResponse->Release();
    }
    // Recognises the bytes under the name; the file object is handed back (with a reference).
    FakeBytesFileObject* Recognize(const std::string& name, const Bytes& bytes, size_t failingRead = 0)
    {
        FakeBytesFileObject* pFile = FakeBytesFileObject::Make(name, bytes);
        // Reads are numbered from 1, so 2 makes the second one fail, and 0 lets them all succeed.
        pFile->m_ulFailingRead = failingRead;
        EXPECT_EQ(m_pRecognizer->GetMimeType(pFile, m_pResponse), QZR_OK);
        // Holds only for the first recognition since the count was last 0, so a test that calls
        // this in a loop must reset it.
        EXPECT_EQ(m_pResponse->m_ulAnswers, 1u);
        return pFile;
    }

    CQZFileRecognizer* m_pRecognizer = nullptr;
    RecordingRecognizerResponse* m_pResponse = nullptr;
};

TEST_F(FileRecognizerFlowTest, AnswersTheTypeOfTheFirstRead)
{
    FakeBytesFileObject* pFile = Recognize("clip.bin", Ftyp(40000));
    EXPECT_EQ(m_pResponse->m_status, QZR_OK);
    EXPECT_EQ(m_pResponse->m_mime, "video/mp4");
    EXPECT_EQ(pFile->m_ulInitFlags, IQZFileObject::kRead | IQZFileObject::kBinary);
    // One read is enough, because the data has no zero prefix. The extension "bin" is in no list,
    // so the type came from the content alone.
    EXPECT_EQ(pFile->m_reads, (std::vector<uint32_t>{16384}));
    pFile->Release();
}

TEST_F(FileRecognizerFlowTest, ZeroPrefixIsSkippedAndToppedUpBySecondRead)
{
    // The 16 zero bytes are skipped; the second read asks for exactly the bytes they took.
    FakeBytesFileObject* pFile = Recognize("stream", ZeroPrefixed(16, Text("OggS", 30000)));
    EXPECT_EQ(m_pResponse->m_status, QZR_OK);
    EXPECT_EQ(m_pResponse->m_mime, "application/ogg");
    // Of the first 16,384 bytes 16 are skipped and 16,368 kept, which leaves 16 to ask for.
    EXPECT_EQ(pFile->m_reads, (std::vector<uint32_t>{16384, 16}));
    pFile->Release();
}

TEST_F(FileRecognizerFlowTest, SecondReadFindsWhatFollowsAWholeZeroWindow)
{
    // The first read is all zeros; the second one brings the signature.
    FakeBytesFileObject* pFile = Recognize("song", ZeroPrefixed(16384, Text("fLaC", 100)));
    EXPECT_EQ(m_pResponse->m_mime, "audio/flac");
    // All 16,384 bytes of the first read are dropped, so the second asks for the full amount
    // again.
    EXPECT_EQ(pFile->m_reads, (std::vector<uint32_t>{16384, 16384}));
    pFile->Release();
}

TEST_F(FileRecognizerFlowTest, FailedSecondReadScoresWhatWasKept)
{
    // The file is 108 bytes long, so the first read already brings all of it. After the eight
    // zeros 100 bytes are kept, beginning with the signature, and those are scored when the second
    // read fails.
    FakeBytesFileObject* pFile = Recognize("stream", ZeroPrefixed(8, Text("OggS", 100)), 2);
    EXPECT_EQ(m_pResponse->m_status, QZR_OK);
    EXPECT_EQ(m_pResponse->m_mime, "application/ogg");
    pFile->Release();
}

TEST_F(FileRecognizerFlowTest, FailuresAreAnsweredWithoutType)
{
    struct Case {
        const char* label;
        std::string name;
        Bytes bytes;
        QZRESULT initStatus;
        size_t failingRead;
        QZRESULT expected;
    };
    // The unnamed case has content that would match, which shows that the name is required on its
    // own account. The failing initialisation passes its status through unchanged. For the empty
    // file a missing buffer and an empty one would both end in QZR_FAIL.
    const Case cases[] = {
        {"nothing matches", "data.bin", Bytes(5000, 0x11), QZR_OK, 0, QZR_FAIL},
        {"no name", "", Text("OggS", 100), QZR_OK, 0, QZR_INVALID_PARAMETER},
        {"init fails", "a.ogg", Text("OggS", 100), QZR_DOC_MISSING, 0, QZR_DOC_MISSING},
        {"first read fails", "a.ogg", Text("OggS", 100), QZR_OK, 1, QZR_FAIL},
        {"empty file", "a.bin", Bytes(), QZR_OK, 0, QZR_FAIL},
    };
    // One recognizer serves all the cases, so each turn also shows that the failure before it left
    // the recognizer ready for use.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The response is shared too, so its count starts again for each case.
        m_pResponse->m_ulAnswers = 0;
        FakeBytesFileObject* pFile = FakeBytesFileObject::Make(c.name, c.bytes);
        pFile->m_initStatus = c.initStatus;
        pFile->m_ulFailingRead = c.failingRead;
        EXPECT_EQ(m_pRecognizer->GetMimeType(pFile, m_pResponse), QZR_OK);
        EXPECT_EQ(m_pResponse->m_ulAnswers, 1u);
        EXPECT_EQ(m_pResponse->m_status, c.expected);
        EXPECT_FALSE(m_pResponse->m_bHadType);
        pFile->Release();
    }
}

TEST_F(FileRecognizerFlowTest, OneRecognitionAtATimeAndReadsOnlyWhenAsked)
{
    FakeBytesFileObject* pFile = FakeBytesFileObject::Make("a.ogg", Text("OggS", 100));
    // With no answer to Init the recognizer stays waiting, which makes the busy state visible to
    // the calls below.
    pFile->m_bSilentInit = true;
    // Refused arguments start nothing, as the successful call after these two shows.
    EXPECT_EQ(m_pRecognizer->GetMimeType(nullptr, m_pResponse), QZR_INVALID_PARAMETER);
    EXPECT_EQ(m_pRecognizer->GetMimeType(pFile, nullptr), QZR_INVALID_PARAMETER);
    ASSERT_EQ(m_pRecognizer->GetMimeType(pFile, m_pResponse), QZR_OK);
    // The refusal leaves the first recognition as it was and sends no answer, so the count below
    // is still 1.
    EXPECT_EQ(m_pRecognizer->GetMimeType(pFile, m_pResponse), QZR_UNEXPECTED);
    // The first read is asked for only from InitDone, which has not come.
    EXPECT_TRUE(pFile->m_reads.empty());

    // A read answer while initialisation is awaited ends the recognition.
    auto* pStray = new CQZBuffer;
    pStray->AddRef();
    // Called directly in place of the file object. The state is neither of the two that await a
    // read, so ReadDone takes its last branch and finishes with QZR_UNEXPECTED.
    m_pRecognizer->ReadDone(QZR_OK, pStray);
    pStray->Release();
    EXPECT_EQ(m_pResponse->m_ulAnswers, 1u);
    EXPECT_EQ(m_pResponse->m_status, QZR_UNEXPECTED);

    // The recognizer starts afresh after an answer.
    pFile->m_bSilentInit = false;
    ASSERT_EQ(m_pRecognizer->GetMimeType(pFile, m_pResponse), QZR_OK);
    // The count was not reset, so 2 means one answer for the ended recognition and one for this
    // one.
    EXPECT_EQ(m_pResponse->m_ulAnswers, 2u);
    EXPECT_EQ(m_pResponse->m_mime, "application/ogg");
    pFile->Release();
}

TEST_F(FileRecognizerFlowTest, ShortFilesNeverReadPastTheirData)
{
    // These starts reach different paths: only zeros, a plain signature, an MPEG audio frame
    // header and a file type box.
    const Bytes patterns[] = {Bytes(16, 0), Text("OggS", 0), Bytes{0xFF, 0xFB, 0x90, 0x00, 0, 0, 0, 0}, Ftyp(16)};
    for (const Bytes& pattern : patterns) {
        // Each pattern is cut to every length from 0 to 15, and a shorter one simply repeats once
        // it is used up. Fifteen zeros, for example, lose twelve and keep three, so the second
        // read asks for 16,381 bytes. No type is checked, only that each cut gets exactly one
        // answer.
        for (size_t length = 0; length < 16; ++length) {
            SCOPED_TRACE(length);
            m_pResponse->m_ulAnswers = 0;
            FakeBytesFileObject* pFile = Recognize("x.bin", Bytes(pattern.begin(), pattern.begin() + std::min(length, pattern.size())));
            pFile->Release();
        }
    }
}

}  // namespace
