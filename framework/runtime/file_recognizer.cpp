/*
 * Scores bytes and a file name against a table of tests and answers the MIME type of the best
 * entry, either at once for data in memory or through callbacks for a file object. The callback
 * path runs from GetMimeType through InitDone and one or two ReadDone calls to DoFileRecognize and
 * Finish, with m_state telling which answer is due. Both paths meet in ScoreWith. The response,
 * file object and kept data are referenced until Finish drops them, after which a new recognition
 * may start. A file object may answer inside the call made to it, so state is set before such
 * calls.
 */
#include "framework/runtime/file_recognizer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "framework/runtime/file_type_tests.h"
#include "framework/runtime/qz_buffer.h"

namespace {

using namespace qz_file_type;

// Each list must end with null, which is the only thing that stops ListsExtension, and must be in
// lower case, because the name's extension is lowered before the comparison.
const char* const kKDExtensions[] = {"ew", "kd", "kdvb", "tw", nullptr};
const char* const kMP3Extensions[] = {"mp3", nullptr};
const char* const kAACExtensions[] = {"aac", nullptr};
const char* const kQuickTimeExtensions[] = {"mov", "mp4", "3gp", "m4a", "3ga", nullptr};
const char* const kAVIExtensions[] = {"avi", "divx", nullptr};
const char* const kWMExtensions[] = {"asf", "wma", "wmv", nullptr};
const char* const kOGGExtensions[] = {"ogg", nullptr};
const char* const kAPEExtensions[] = {"ape", nullptr};
const char* const kFLACExtensions[] = {"flac", nullptr};
const char* const kAMRExtensions[] = {"amr", nullptr};
const char* const kMPEGExtensions[] = {"mpg", "mpeg", nullptr};
const char* const kMKVExtensions[] = {"mkv", "mka", nullptr};
const char* const kFLVExtensions[] = {"flv", "f4v", nullptr};
const char* const kWAVEExtensions[] = {"wav", nullptr};
const char* const kTSExtensions[] = {"ts", "tp", "m2ts", nullptr};
const char* const kMIDIExtensions[] = {"mid", nullptr};
const char* const kAUExtensions[] = {"au", nullptr};
const char* const kAIFFExtensions[] = {"aiff", "aif", nullptr};
const char* const kSDPExtensions[] = {"sdp", nullptr};

// The order decides ties, since an earlier entry keeps its place against an equal score. The array
// has room for kEntryCount entries and the null one that ends the scan, so a new test needs
// kEntryCount raised with it.
const CQZFileRecognizer::Entry kTable[CQZFileRecognizer::kEntryCount + 1] = {
    {IsKDFile, "application/x-qj-kaldor", kKDExtensions},
    {IsMP3File, "audio/mp3", kMP3Extensions},
    {IsAACFile, "audio/aac", kAACExtensions},
    {IsQuickTimeFile, "video/mp4", kQuickTimeExtensions},
    {IsAVIFile, "application/x-qj-avi-plugin", kAVIExtensions},
    {IsWMFile, "application/vnd.ms-asf", kWMExtensions},
    {IsOGGFile, "application/ogg", kOGGExtensions},
    {IsAPEFile, "audio/x-ape", kAPEExtensions},
    {IsFLACFile, "audio/flac", kFLACExtensions},
    {IsAMRFile, "audio/amr", kAMRExtensions},
    {IsMPEGFile, "video/x-mpeg", kMPEGExtensions},
    {IsMKVFile, "video/x-matroska", kMKVExtensions},
    {IsFLVFile, "video/x-flv", kFLVExtensions},
    {IsWAVEFile, "audio/x-wav", kWAVEExtensions},
    {IsMPEG2TSFile, "video/MP2T", kTSExtensions},
    {IsMIDIFile, "application/x-midi", kMIDIExtensions},
    {IsAUFile, "audio/x-qj-au", kAUExtensions},
    {IsAIFFFile, "audio/x-qj-aiff", kAIFFExtensions},
    {IsSDPFile, "application/sdp", kSDPExtensions},
    {nullptr, nullptr, nullptr},
};

// The lower-case text after the last "."; empty when there is none or it ends the name.
std::string Extension(const char* pszName)
{
    if (!pszName)
        return {};
    // Only the last dot counts: "a.tar.MP4" gives "mp4". A dot in a folder name with none after it
    // gives text such as "d/clip", which no list holds.
    const char* pszDot = std::strrchr(pszName, '.');
    if (!pszDot)
        return {};
    std::string extension(pszDot + 1);
    // The unsigned parameter matters: std::tolower is undefined for negative values, which a plain
    // char above 0x7F can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

bool ListsExtension(const char* const* ppszExtensions, const std::string& extension)
{
    for (; *ppszExtensions; ++ppszExtensions)
        if (extension == *ppszExtensions)
            return true;
    return false;
}

} // namespace

const CQZFileRecognizer::Entry* CQZFileRecognizer::Table()
{
    return kTable;
}

CQZFileRecognizer::CQZFileRecognizer(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

// The first three pointers are set only while a recognition is open. One that is cut off here is
// released without an answer.
CQZFileRecognizer::~CQZFileRecognizer()
{
    if (m_pResponse)
        m_pResponse->Release();
    if (m_pFileObject)
        m_pFileObject->Release();
    if (m_pData)
        m_pData->Release();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT CQZFileRecognizer::QueryInterface(const GUID& iid, void** out)
{
    // The class has two IUnknown bases, so IUnknown is tied to the IQZFileRecognizer one to give
    // the same pointer each time.
    const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFileRecognizer), QZ_QI_ENTRY(IQZFileResponse),
                                        QZ_QI_UNKNOWN_ENTRY(IQZFileRecognizer)};
    return QIFind(entries, iid, out);
}

CQZFileRecognizer::Result CQZFileRecognizer::Score(const char* pszName, const uint8_t* pData, uint32_t ulLength)
{
    return ScoreWith(kTable, pszName, pData, ulLength);
}

CQZFileRecognizer::Result CQZFileRecognizer::ScoreWith(const Entry* pTable, const char* pszName, const uint8_t* pData,
                                                       uint32_t ulLength)
{
    const std::string extension = Extension(pszName);
    Result best;
    for (int32_t i = 0; pTable[i].pTest; ++i) {
        uint32_t ulScore = pTable[i].pTest(pData, ulLength);
        // The name can win alone: for "x.mp3" with no matching content the MP3 entry goes from 0
        // to 25. A content score of 90 would become 115 and is held at 100.
        if (!extension.empty() && ulScore != 100 && ListsExtension(pTable[i].ppszExtensions, extension))
            ulScore = std::min<uint32_t>(100, ulScore + 25);
        // The strict comparison keeps the earlier entry on a tie and keeps lEntry at -1 when every
        // score is 0.
        if (ulScore > best.ulScore) {
            best.lEntry = i;
            best.ulScore = ulScore;
            if (ulScore == 100)
                break;
        }
    }
    return best;
}

QZRESULT CQZFileRecognizer::GetMimeType(const char* pszFileName, IQZBuffer* pData, IQZBuffer** ppMimeType)
{
    if (!pszFileName || !*pszFileName || !pData || !ppMimeType)
        return QZR_INVALID_PARAMETER;
    *ppMimeType = nullptr;
    // The index in the result is looked up in the same table that was scored, whether that is the
    // private copy or the built-in one.
    const Entry* pTable = m_table.empty() ? kTable : m_table.data();
    Result result = ScoreWith(pTable, pszFileName, pData->GetBuffer(), pData->GetSize());
    if (result.lEntry < 0)
        return QZR_FAIL;
    return CQZBuffer::FromCharArray(pTable[result.lEntry].pszMimeType, ppMimeType);
}

QZRESULT CQZFileRecognizer::RegisterMediaTypeRecognizers()
{
    try {
        // The extra element is the ending entry, without which ScoreWith would run off the copy.
        m_table.assign(kTable, kTable + kEntryCount + 1);
    } catch (const std::bad_alloc&) {
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

QZRESULT CQZFileRecognizer::GetMimeType(IQZFileObject* pFileObject, IQZFileRecognizerResponse* pResponse)
{
    if (!pFileObject || !pResponse)
        return QZR_INVALID_PARAMETER;
    // Nothing has been changed yet, so a refused call leaves the running recognition alone and its
    // own response gets no answer.
    if (m_state != kIdle)
        return QZR_UNEXPECTED;
    QZRESULT res = RegisterMediaTypeRecognizers();
    if (QZ_FAILED(res))
        return res;
    // State and references are in place before Init, because InitDone may run inside it and needs
    // them.
    m_state = kWaitingForInit;
    pResponse->AddRef();
    m_pResponse = pResponse;
    pFileObject->AddRef();
    m_pFileObject = pFileObject;
    // The file object may answer before Init returns.
    AddRef();
    pFileObject->AddRef();
    pFileObject->Init(IQZFileObject::kRead | IQZFileObject::kBinary, this);
    pFileObject->Release();
    Release();
    // QZR_OK means only that the recognition was started. A file that fails to open is reported
    // through the response.
    return QZR_OK;
}

QZRESULT CQZFileRecognizer::InitDone(QZRESULT status)
{
    // A failure ends the recognition in whatever state it is, while a success that arrives out of
    // turn is ignored.
    if (QZ_FAILED(status)) {
        Finish(status, nullptr);
        return QZR_OK;
    }
    if (m_state == kWaitingForInit && m_pFileObject) {
        // Set before the read, since ReadDone may arrive inside it and chooses its branch by this
        // state.
        m_state = kWaitingForFirstRead;
        ReadFromFile(kReadSize);
    }
    return QZR_OK;
}

QZRESULT CQZFileRecognizer::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    if (m_state == kWaitingForFirstRead) {
        if (QZ_FAILED(status) || !pBuffer)
            Finish(QZ_FAILED(status) ? status : QZR_FAIL, nullptr);
        else
            FirstReadDone(pBuffer);
    } else if (m_state == kWaitingForSecondRead) {
        // A failed or empty second read is no error: the bytes kept from the first are scored as
        // they are.
        if (QZ_SUCCEEDED(status) && pBuffer && pBuffer->GetSize() > 0) {
            const uint32_t ulKept = m_pData->GetSize();
            // Keeps the total within kReadSize. With 16,368 bytes kept, at most 16 are added, even
            // if the file object delivers more.
            const uint32_t ulAdded = std::min(pBuffer->GetSize(), kReadSize - ulKept);
            if (m_pData->SetSize(ulKept + ulAdded) == QZR_OK)
                std::memcpy(m_pData->GetBuffer() + ulKept, pBuffer->GetBuffer(), ulAdded);
        }
        DoFileRecognize();
    } else {
        Finish(QZR_UNEXPECTED, nullptr);
    }
    return QZR_OK;
}

QZRESULT CQZFileRecognizer::FirstReadDone(IQZBuffer* pBuffer)
{
    const uint8_t* pBytes = pBuffer->GetBuffer();
    const uint32_t ulSize = pBuffer->GetSize();
    uint32_t ulSkipped = 0;
    // Zeros are skipped only in whole groups of four. Six zeros lose four and keep two, and a
    // start of 00 00 00 18 is left whole because its fourth byte is not zero.
    while (ulSize - ulSkipped >= 4 && pBytes[ulSkipped] == 0 && pBytes[ulSkipped + 1] == 0 &&
           pBytes[ulSkipped + 2] == 0 && pBytes[ulSkipped + 3] == 0)
        ulSkipped += 4;
    if (ulSkipped == 0) {
        pBuffer->AddRef();
        // Without a zero prefix the delivered buffer is itself kept, by reference, and no second
        // read is made.
        m_pData = pBuffer;
        DoFileRecognize();
        return QZR_OK;
    }
    // The bytes after the zero prefix, topped up by a second read.
    const uint32_t ulRemaining = ulSize - ulSkipped;
    auto* pKept = new (std::nothrow) CQZBuffer(const_cast<uint8_t*>(pBytes + ulSkipped), ulRemaining, false);
    if (!pKept) {
        Finish(QZR_OUTOFMEMORY, nullptr);
        return QZR_OUTOFMEMORY;
    }
    pKept->AddRef();
    m_pData = pKept;
    m_state = kWaitingForSecondRead;
    // A first read of 16,384 zeros leaves nothing, so a full 16,384 bytes are asked for. Zeros at
    // the start of this second read are not skipped again.
    ReadFromFile(kReadSize - ulRemaining);
    return QZR_OK;
}

void CQZFileRecognizer::ReadFromFile(uint32_t ulCount)
{
    // The answer may come, and end the recognition, before Read returns.
    IQZFileObject* pFileObject = m_pFileObject;
    pFileObject->AddRef();
    pFileObject->Read(ulCount);
    pFileObject->Release();
}

void CQZFileRecognizer::DoFileRecognize()
{
    const char* pszName = nullptr;
    if (m_pFileObject)
        m_pFileObject->GetFilename(pszName);
    // A file without a name is refused even when its content would match.
    if (!pszName || !*pszName) {
        Finish(QZR_INVALID_PARAMETER, nullptr);
        return;
    }
    IQZBuffer* pMimeType = nullptr;
    QZRESULT res = GetMimeType(pszName, m_pData, &pMimeType);
    Finish(res, pMimeType);
    if (pMimeType)
        pMimeType->Release();
}

void CQZFileRecognizer::Finish(QZRESULT status, IQZBuffer* pMimeType)
{
    // Releasing the file object or the response may drop the last outside reference on this
    // object, so it holds itself until the end.
    AddRef();
    m_state = kIdle;
    IQZFileRecognizerResponse* pResponse = m_pResponse;
    // Cleared before the answer goes out, so one recognition answers at most once and the response
    // may start another from inside GetMimeTypeDone.
    m_pResponse = nullptr;
    if (m_pFileObject) {
        m_pFileObject->Release();
        m_pFileObject = nullptr;
    }
    if (m_pData) {
        m_pData->Release();
        m_pData = nullptr;
    }
    if (pResponse) {
        // The type decides the status: with one it is QZR_OK, without one a failing status is
        // passed on and a successful one becomes QZR_FAIL.
        pResponse->GetMimeTypeDone(pMimeType ? QZR_OK : (QZ_FAILED(status) ? status : QZR_FAIL), pMimeType);
        pResponse->Release();
    }
    Release();
}
