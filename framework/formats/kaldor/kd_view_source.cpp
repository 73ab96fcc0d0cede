/*
 * Writes an HTML summary of a Kaldor file for a client that asks to view its source. CKDViewSource
 * opens the file with a CKaldorFileFormat of its own, whose answers come back through
 * CKDViewSourceAnswers. After InitViewSource, GetSource starts a chain in which each answer
 * triggers the next request: file status, file header, then the stream headers one at a time. When
 * the last header is in, CreateInfoBuffer has CStreamInfo sort the streams into sections and write
 * the page, which goes to the client through SourceReady. Deliver lets one result through for each
 * GetSource, and Close gives up everything held.
 */
#include "framework/formats/kaldor/kd_view_source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/formats/kaldor/kaldor_file_format.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mime_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/server_text_helpers.h"

using namespace KaldorSummary;

namespace {

// False for a null property set as well as for a missing number. Many callers ignore the result
// and count on the value they set beforehand.
bool Number(IQZValues* pValues, const char* pszName, uint32_t& ulValue)
{
    return pValues && QZ_SUCCEEDED(pValues->GetPropertyULONG32(pszName, ulValue));
}

// Percent-encodes every byte but the unreserved ones and "/" (and, for a whole URL, the
// characters that give a URL its shape).
std::string URLEncoded(const std::string& text, bool bWholeURL)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned char, so bytes from 0x80 up give an index of 8 to 15 into kHex and not a
    // negative one.
    for (unsigned char c : text) {
        const bool bUnreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        // The range test comes before strchr because strchr also finds the terminating zero, which
        // would let a zero byte through. "%" belongs to the shape, so a URL that is already
        // encoded is not encoded twice; in a path or file name it becomes %25.
        const bool bShape = bWholeURL && c > 0x20 && c < 0x7F && strchr(":?#[]@!$&()*+,;=%", c);
        if (bUnreserved || bShape) {
            out += char(c);
        } else {
            // High half first: a space, 0x20, gives 2 and 0, so "a b" becomes "a%20b".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

const char* KaldorPlayerCompatibilityText(int32_t lLevel)
{
    static const char* const kTexts[] = {"Mirovo Player 1.0 or later", "Mirovo Player 2.0 or later",
                                         "Mirovo Player 3.0 or later", "Mirovo Player 4.0 or later",
                                         "Mirovo Player 5.0 or later", "Mirovo Player Q7 or later",
                                         "Mirovo Player 7 or later",   "Mirovo Player 8 or later"};
    // Levels count from 1, so level 6 is kTexts[5], "Mirovo Player Q7 or later". Anything outside
    // 1 to 8 gives an empty text.
    return lLevel >= 1 && lLevel <= 8 ? kTexts[lLevel - 1] : "";
}

// ---- CStreamInfo ----

CStreamInfo::CStreamInfo(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CStreamInfo::~CStreamInfo()
{
    // The sections were made with the context, so they go before the reference to it is released.
    infos.clear();
    QZReleaseAndNull(m_pFileHeader);
    QZReleaseAndNull(m_pContext);
}

// Makes one section per stream header and gathers the totals for the page. Totals and maxima add
// to what is there, so it is meant for a fresh object. It must run before AttachFileHeader: it
// overwrites bLive, which the file header may switch on. A section that fails to attach ends the
// work, and the sections made before it stay.
QZRESULT CStreamInfo::AttachStreams(const std::vector<IQZValues*>& headers, bool bLiveFlag)
{
    bLive = bLiveFlag;
    // Starts at 1, so when no header carries IsTessolanDataType the MIME type alone decides.
    uint32_t ulDataType = 1;
    bool bEncrypted = false;
    for (IQZValues* pHeader : headers) {
        uint32_t ulPreroll = 0;
        // StreamingPreroll wins; Preroll is read only when the first is missing. The page shows
        // the largest one in seconds, so 2500 gives 2.5.
        if (!Number(pHeader, "StreamingPreroll", ulPreroll))
            Number(pHeader, "Preroll", ulPreroll);
        fBufferTime = std::max(fBufferTime, float(ulPreroll / 1000.0));
        uint32_t ulStreamDuration = 0;
        Number(pHeader, "Duration", ulStreamDuration);
        // The longest stream sets the duration, and the parts are recomputed with it: 125250 ms
        // gives 2 minutes, 5 seconds and 250 milliseconds.
        if (ulStreamDuration > ulDuration) {
            ulDuration = ulStreamDuration;
            ulMinutes = ulDuration / 60000;
            ulSeconds = ulDuration / 1000 % 60;
            ulMilliseconds = ulDuration % 1000;
        }
        Number(pHeader, "IsTessolanDataType", ulDataType);

        std::unique_ptr<ITypeSpecificInfo> info;
        std::string mime;
        const bool bMime = StringProperty(pHeader, "MimeType", mime);
        if (ulDataType == 0 || !bMime) {
            kind = kOther;
            info = std::make_unique<CUnknownStream>(m_pContext);
        } else if (qzMimeRootCmp(mime.c_str(), "audio/x-qj-auvela") == 0) {
            info = std::make_unique<CAudioInfo>(m_pContext);
            // Video outranks audio in either order: audio after video leaves the kind alone, while
            // video after audio replaces it.
            if (kind != kVideoSingleRate && kind != kVideoMultiRate)
                kind = kAudioSingleRate;
        } else if (qzMimeRootCmp(mime.c_str(), "video/x-qj-vistrel") == 0) {
            info = std::make_unique<CVideoInfo>(m_pContext);
            kind = kVideoSingleRate;
        } else if (qzMimeRootCmp(mime.c_str(), "application/vnd.tq-lettora") == 0) {
            info = std::make_unique<CLiveLettoraInfo>(m_pContext);
            kind = kLiveText;
        } else if (qzMimeRootCmp(mime.c_str(), "application/vnd.tq-imagorastream") == 0) {
            info = std::make_unique<CLiveImagoraInfo>(m_pContext);
            kind = kLiveSlideShow;
        } else {
            kind = kOther;
            info = std::make_unique<CUnknownStream>(m_pContext);
        }
        const QZRESULT res = info->Attach(pHeader);
        if (QZ_FAILED(res))
            return res;
        // Taken before the move, which leaves info empty. The section itself stays where it is, so
        // the reference remains good inside the vector.
        ITypeSpecificInfo& made = *info;
        infos.push_back(std::move(info));
        fTotalMaxBitRate += made.GetMaxBitRate();
        fTotalAvgBitRate += made.GetAvgBitRate();

        const std::string prefix = made.IsEncrypted() ? "Secure " : "";
        bEncrypted = bEncrypted || made.IsEncrypted();
        switch (kind) {
        case kVideoSingleRate:
            bHasDescription = true;
            // The section, not the MIME type, tells a multi-rate stream apart. Once the kind is
            // kVideoMultiRate, a later audio stream falls to the default case and leaves this
            // description standing.
            if (made.IsCorvantaStream()) {
                description = prefix + "Vistrel Stream - Corvanta";
                kind = kVideoMultiRate;
            } else {
                description = prefix + (made.IsVBR() ? "Vistrel VBR Stream - Single Rate" : "Vistrel Stream - Single Rate");
            }
            break;
        case kAudioSingleRate:
            // Audio, like the live kinds below, sets the description only when there is none yet,
            // whereas the video case overwrites it.
            if (!bHasDescription) {
                bHasDescription = true;
                if (made.IsCorvantaStream()) {
                    description = prefix + "Auvela Stream - Corvanta";
                    kind = kAudioMultiRate;
                } else {
                    description = prefix + "Auvela Stream - Single Rate";
                }
            }
            break;
        case kLiveText:
        case kLiveSlideShow:
            if (!bHasDescription) {
                bHasDescription = true;
                description = prefix + (kind == kLiveText ? "Live Lettora" : "Live Imagora");
            }
            break;
        default:
            break;
        }
    }
    // Reached when no stream was of a kind that has a description, but at least one of them is
    // encrypted.
    if (!bHasDescription && bEncrypted) {
        bHasDescription = true;
        description = "Secure Media";
    }
    return QZR_OK;
}

// Keeps the header for the page and adds the rule book as the last section, behind those of the
// streams. A header without a rule book is no error.
QZRESULT CStreamInfo::AttachFileHeader(IQZValues* pFileHeader)
{
    uint32_t ulLive = 0;
    // The header can only switch bLive on; when the caller has already said live, it is not asked.
    if (!bLive && Number(pFileHeader, "LiveStream", ulLive))
        bLive = ulLive != 0;
    // The new header is referenced before the old one is released, so passing the same object
    // again does not free it in between.
    if (pFileHeader)
        pFileHeader->AddRef();
    QZReleaseAndNull(m_pFileHeader);
    m_pFileHeader = pFileHeader;
    std::string ruleBook;
    if (StringProperty(pFileHeader, "ASMRuleBook", ruleBook)) {
        auto info = std::make_unique<CASMInfo>(m_pContext);
        if (QZ_FAILED(info->Attach(pFileHeader)))
            return QZR_FAIL;
        infos.push_back(std::move(info));
    }
    return QZR_OK;
}

// The widest section counts, and 0 means that no section has a width.
uint32_t CStreamInfo::GetWidth() const
{
    uint32_t ulWidth = 0;
    for (const auto& info : infos)
        ulWidth = std::max(ulWidth, info->GetWidth());
    return ulWidth;
}

uint32_t CStreamInfo::GetHeight() const
{
    uint32_t ulHeight = 0;
    for (const auto& info : infos)
        ulHeight = std::max(ulHeight, info->GetHeight());
    return ulHeight;
}

// The most demanding section decides. 0 means that none asks for a particular player, and the page
// then has no compatibility line.
int32_t CStreamInfo::GetPlayerRequired() const
{
    int32_t lLevel = 0;
    for (const auto& info : infos)
        lLevel = std::max(lLevel, info->GetPlayerRequired());
    return lLevel;
}

// Writes the part of the page that depends on the headers: texts, times, rates and flags first,
// then the generic properties, then each section in the order it was attached. It expects
// AttachStreams and AttachFileHeader to have run.
void CStreamInfo::QueueTypeSpecificInfo(CBigByteGrowingQueue* pQueue)
{
    std::string text;
    for (const auto& [pszLabel, pszName] : {std::pair{"<strong>Title:</strong> ", "Title"},
                                            std::pair{"<strong>Author:</strong> ", "Author"},
                                            std::pair{"<strong>Copyright:</strong> ", "Copyright"}}) {
        // The format gives the texts as buffers; a string does as well.
        std::string value;
        IQZBuffer* pValue = nullptr;
        // A buffer answer carries a reference, which is released after its text is copied. If
        // neither form is there, the label still appears with nothing behind it.
        if (m_pFileHeader && QZ_SUCCEEDED(m_pFileHeader->GetPropertyBuffer(pszName, pValue)) && pValue) {
            value = BufferText(pValue);
            pValue->Release();
        } else {
            StringProperty(m_pFileHeader, pszName, value);
        }
        text += pszLabel + Escaped(value) + kBr;
    }
    // A live stream has no line for its duration.
    if (!bLive)
        text += "<strong>Duration:</strong> " + DurationText(ulMinutes, ulSeconds, ulMilliseconds) + " " + kBr;
    text += Format("<strong>Buffer Time:</strong> %.1f seconds", fBufferTime) + kBr;
    if (fTotalMaxBitRate != 0)
        text += Format("<strong>Max Bit Rate:</strong> %.1f Kbps", fTotalMaxBitRate) + kBr;
    // The average is shown only when it says something new. Both totals are added up in the same
    // order, so streams whose two rates are equal give equal sums and the exact comparison holds.
    if (fTotalAvgBitRate != 0 && fTotalAvgBitRate != fTotalMaxBitRate)
        text += Format("<strong>Avg Bit Rate:</strong> %.1f Kbps", fTotalAvgBitRate) + kBr;
    uint32_t ulFlags = 0;
    // Without the Flags property all three lines are left out. As an example, flags of 0x9 are 0x8
    // and 0x1: download on, recording on, Palomir disabled.
    if (Number(m_pFileHeader, "Flags", ulFlags)) {
        text += std::string("<strong>Allow Download:</strong> ") + (ulFlags & 0x8 ? "on" : "off") + kBr;
        text += std::string("<strong>Allow Recording:</strong> ") + (ulFlags & 0x1 ? "on" : "off") + kBr;
        text += std::string("<strong>Palomir:</strong> ") + (ulFlags & 0x2 ? "enabled" : "disabled") + kBr;
    }
    Append(pQueue, text);
    ITypeSpecificInfo::EnqueueGenericInfo(pQueue, m_pFileHeader, false);
    Append(pQueue, kBr);
    // A section that cannot be written leaves the rest of the page as it is.
    for (const auto& info : infos)
        info->QueueInfoInHTML(pQueue);
    const int32_t lLevel = GetPlayerRequired();
    if (lLevel != 0)
        Append(pQueue, std::string("<strong>Player Compatibility:</strong> ") + KaldorPlayerCompatibilityText(lLevel) + kBr);
}

// ---- CKDViewSource ----

// The private format's response: hands the answers to the view source until it closes.
class CKDViewSourceAnswers final : public IQZFormatResponse {
public:
    // The owner is not counted: the view source holds this object, and a counted pointer back
    // would keep both alive for good.
    explicit CKDViewSourceAnswers(CKDViewSource* pOwner) : m_pOwner(pOwner) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZFormatResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT status) override { return m_pOwner ? m_pOwner->InitDone(status) : QZR_UNEXPECTED; }
    // The view source asks its format only for headers, so packets, seeks and stream ends are
    // refused.
    QZRESULT PacketReady(QZRESULT, IQZPacket*) override { return QZR_UNEXPECTED; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_UNEXPECTED; }
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override
    {
        return m_pOwner ? m_pOwner->FileHeaderReady(status, pHeader) : QZR_UNEXPECTED;
    }
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) override
    {
        return m_pOwner ? m_pOwner->StreamHeaderReady(status, pHeader) : QZR_UNEXPECTED;
    }
    QZRESULT StreamDone(uint16_t) override { return QZR_UNEXPECTED; }

    // After this, an answer that comes late gets QZR_UNEXPECTED and no longer reaches a view
    // source that may be gone. The format can still hold a reference to this object by then.
    void Detach() { m_pOwner = nullptr; }

private:
    // Private, so the object cannot be a local variable and has to end through its reference
    // count.
    ~CKDViewSourceAnswers() = default;
    CKDViewSource* m_pOwner;
};

CKDViewSource::CKDViewSource(IUnknown* pContext, IUnknown* pOuter) : m_pContext(pContext), m_pOuter(pOuter)
{
    if (m_pContext)
        m_pContext->AddRef();
    if (m_pOuter)
        m_pOuter->AddRef();
}

// Releases nothing itself; the last Release calls Close first, and that does the work.
CKDViewSource::~CKDViewSource() = default;

uint32_t CKDViewSource::Release()
{
    const int32_t lRemaining = m_lRefCount.fetch_sub(1) - 1;
    if (lRemaining != 0)
        return uint32_t(lRemaining);
    // The count goes back to 1 while Close runs. Close calls the client, and an AddRef and Release
    // pair made there would otherwise bring the count to 0 again and delete the object a second
    // time.
    m_lRefCount.store(1);
    Close();
    delete this;
    return 0;
}

QZRESULT CKDViewSource::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    // This object answers only for its own interface. Everything else, IUnknown included, goes to
    // the outer object, so both appear as one; after Close there is no outer object and the answer
    // is QZR_NOINTERFACE.
    if (IsEqualGUID(iid, IID_IQZFileViewSource)) {
        AddRef();
        *out = static_cast<IQZFileViewSource*>(this);
        return QZR_OK;
    }
    *out = nullptr;
    return m_pOuter ? m_pOuter->QueryInterface(iid, out) : QZR_NOINTERFACE;
}

// Can be called again for another file: each held object is replaced and the headers of the
// previous file are dropped. Success here means only that the open has been started; its result
// comes through InitDone.
QZRESULT CKDViewSource::InitViewSource(IQZFileObject* pFileObject, IQZFileViewSourceResponse* pResponse,
                                       uint32_t ulSourceType, IQZValues* pOptions)
{
    if (ulSourceType != IQZFileViewSource::kRaw && ulSourceType != IQZFileViewSource::kHTML)
        return QZR_UNEXPECTED;
    if (!pFileObject)
        return QZR_POINTER;
    m_ulSourceType = ulSourceType;
    // Referenced before the old options are released, as the same object may be passed twice.
    if (pOptions)
        pOptions->AddRef();
    QZReleaseAndNull(m_pOptions);
    m_pOptions = pOptions;
    QZReleaseAndNull(m_pFactory);
    m_pFactory = QZQueryAs<IQZCommonClassFactory>(m_pContext, IID_IQZCommonClassFactory);
    if (!m_pFactory)
        return QZR_NOINTERFACE;

    // The format of an earlier call is closed before a new one is made, so two are not open side
    // by side.
    if (m_pFileFormat) {
        m_pFileFormat->Close();
        static_cast<IQZPlugin*>(m_pFileFormat)->Release();
        m_pFileFormat = nullptr;
    }
    m_pFileFormat = new (std::nothrow) CKaldorFileFormat;
    if (!m_pFileFormat)
        return QZR_OUTOFMEMORY;
    static_cast<IQZPlugin*>(m_pFileFormat)->AddRef();
    QZRESULT res = m_pFileFormat->InitPlugin(m_pContext);
    if (QZ_FAILED(res))
        return res;

    QZReleaseAndNull(m_pFileStat);
    m_pFileStat = QZQueryAs<IQZFileStat>(pFileObject, IID_IQZFileStat);
    if (!m_pFileStat)
        return QZR_NOINTERFACE;
    const char* pszName = nullptr;
    // A file without a name is no error: the page then shows an empty one.
    m_fileName = QZ_SUCCEEDED(pFileObject->GetFilename(pszName)) && pszName ? pszName : "";

    if (pResponse)
        pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    // Set before the format is started, because InitDone passes its status on to this response.
    m_pResponse = pResponse;
    ReleaseHeaders();
    m_bClosed = false;
    m_bDelivered = false;
    // The answers object is kept from one call to the next; Close drops it, and a new one is then
    // made here.
    if (!m_pAnswers) {
        m_pAnswers = new (std::nothrow) CKDViewSourceAnswers(this);
        if (!m_pAnswers)
            return QZR_OUTOFMEMORY;
        m_pAnswers->AddRef();
    }
    // The format talks to m_pAnswers and not to this object, so that Close can cut the connection.
    return m_pFileFormat->InitFileFormat(nullptr, m_pAnswers, pFileObject);
}

QZRESULT CKDViewSource::InitDone(QZRESULT status)
{
    return m_pResponse ? m_pResponse->InitDone(status) : QZR_OK;
}

// Clears the result and headers of an earlier run, so the page can be asked for again. The work
// goes on in StatDone.
QZRESULT CKDViewSource::GetSource()
{
    if (!m_pFileStat || !m_pFileFormat)
        return QZR_UNEXPECTED;
    m_bDelivered = false;
    ReleaseHeaders();
    return m_pFileStat->Stat(this);
}

QZRESULT CKDViewSource::StatDone(QZRESULT status, uint64_t ullSize, uint32_t, uint32_t, uint32_t ulModificationTime,
                                 uint32_t)
{
    m_ulFileSize = static_cast<uint32_t>(ullSize);
    m_ulModificationTime = ulModificationTime;
    if (QZ_FAILED(status)) {
        // The client learns of the failure through SourceReady, so the call itself is answered
        // with QZR_OK.
        Deliver(status, nullptr);
        return QZR_OK;
    }
    if (!m_pFileFormat)
        return QZR_UNEXPECTED;
    const QZRESULT res = m_pFileFormat->GetFileHeader();
    // If the answer already came during the call and delivered a result, Deliver ignores this one,
    // so the client is not told twice.
    if (QZ_FAILED(res))
        Deliver(res, nullptr);
    return QZR_OK;
}

QZRESULT CKDViewSource::FileHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    if (m_bDelivered)
        return QZR_UNEXPECTED;
    if (QZ_FAILED(status) || !pHeader) {
        // A good status without a header becomes QZR_FAIL; the client would otherwise get success
        // with no page.
        Deliver(QZ_FAILED(status) ? status : QZR_FAIL, nullptr);
        return QZR_OK;
    }
    pHeader->AddRef();
    QZReleaseAndNull(m_pFileHeader);
    m_pFileHeader = pHeader;
    // Without a StreamCount the number stays 0, no stream header is asked for and the page is
    // built at once.
    uint32_t ulCount = 0;
    Number(pHeader, "StreamCount", ulCount);
    m_unStreamCount = uint16_t(ulCount);
    m_unRequested = 0;
    RequestStreamHeaders();
    return QZR_OK;
}

QZRESULT CKDViewSource::StreamHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    // Takes a header only while a request is open, that is, while fewer have come than were asked
    // for. A second answer to the same request is refused, as is one after the result went out.
    if (m_bDelivered || m_streamHeaders.size() >= m_unRequested)
        return QZR_UNEXPECTED;
    if (status != QZR_OK || !pHeader) {
        Deliver(status != QZR_OK ? status : QZR_FAIL, nullptr);
        return QZR_OK;
    }
    pHeader->AddRef();
    m_streamHeaders.push_back(pHeader);
    // Inside our own request the asking loop goes on; a later answer starts it again.
    if (!m_bRequesting)
        RequestStreamHeaders();
    return QZR_OK;
}

// Keeps at most one request open, so the place in m_streamHeaders is the stream number. With two
// streams answered inside the call, the loop asks for 0, finds one header, asks for 1, finds two
// and builds the page. If an answer is still due, one requested exceeds none received and the loop
// returns; StreamHeaderReady then calls here again.
void CKDViewSource::RequestStreamHeaders()
{
    while (!m_bDelivered && m_streamHeaders.size() < m_unStreamCount) {
        if (m_unRequested > m_streamHeaders.size())
            return;  // the answer comes later
        const uint16_t unStream = m_unRequested++;
        // Tells StreamHeaderReady that this loop is running, so an answer inside the call does not
        // start a second one within it.
        m_bRequesting = true;
        const QZRESULT res = m_pFileFormat->GetStreamHeader(unStream);
        m_bRequesting = false;
        // The error counts only if the header for this stream has not arrived; with the header in
        // hand the loop goes on.
        if (QZ_FAILED(res) && m_streamHeaders.size() <= unStream) {
            Deliver(res, nullptr);
            return;
        }
    }
    if (!m_bDelivered)
        BuildAndDeliver();
}

// A failed page is reported with its status and a null buffer. The local reference is released
// after SourceReady, so a client that wants the page longer must take its own.
void CKDViewSource::BuildAndDeliver()
{
    IQZBuffer* pBuffer = nullptr;
    const QZRESULT res = CreateInfoBuffer(pBuffer);
    Deliver(res, QZ_SUCCEEDED(res) ? pBuffer : nullptr);
    QZReleaseAndNull(pBuffer);
}

void CKDViewSource::Deliver(QZRESULT status, IQZBuffer* pBuffer)
{
    if (m_bDelivered)
        return;
    // Set before the client is called, so answers that arrive during the call are already refused,
    // and a GetSource made from within SourceReady can clear it again.
    m_bDelivered = true;
    // Keeps the object alive if the client drops its last reference in SourceReady. The matching
    // Release stands last because it may delete this object.
    AddRef();
    if (m_pResponse)
        m_pResponse->SourceReady(status, pBuffer);
    Release();
}

void CKDViewSource::ReleaseHeaders()
{
    for (IQZValues* pHeader : m_streamHeaders)
        pHeader->Release();
    m_streamHeaders.clear();
    QZReleaseAndNull(m_pFileHeader);
    // With both counts at 0, StreamHeaderReady refuses an answer that belongs to the earlier run.
    m_unStreamCount = 0;
    m_unRequested = 0;
}

std::string CKDViewSource::LinkLine() const
{
    std::string server;
    std::string path;
    // Both options are needed; without either of them the page simply has no link.
    if (!StringProperty(m_pOptions, "EwmGenURL", server) || !StringProperty(m_pOptions, "CurrentPath", path))
        return {};
    // One leading slash is dropped, so the path joins the server text without doubling it.
    if (!path.empty() && path[0] == '/')
        path.erase(0, 1);
    // Only the server text keeps its URL characters. In the path and name a "?" must become %3F,
    // or the rest would be taken for a query; a path "/my clips" with the file "a b" gives
    // "my%20clips/a%20b".
    const std::string href = URLEncoded(server, true) + URLEncoded(path, false) + "/" + URLEncoded(m_fileName, false);
    const std::string shown = server + path + "/" + m_fileName;
    // The encoded server text can still contain "&", so both the address and the shown text are
    // escaped for HTML as well.
    return std::string("<strong>Stream to Mirovo: </strong>") + "<a href =\"" + Escaped(href) + "\">" + Escaped(shown) +
           "</a>" + kBr;
}

// Builds the page in a queue and copies it to a buffer of exact size. The caller's pBuffer changes
// only on success, and then holds a reference the caller must release.
QZRESULT CKDViewSource::CreateInfoBuffer(IQZBuffer*& pBuffer)
{
    CStreamInfo info(m_pContext);
    // Live is given as false, so the LiveStream property of the file header decides.
    if (QZ_FAILED(info.AttachStreams(m_streamHeaders, false)))
        return QZR_FAIL;
    if (QZ_FAILED(info.AttachFileHeader(m_pFileHeader)))
        return QZR_FAIL;
    for (IQZValues* pHeader : m_streamHeaders)
        pHeader->Release();
    // Cleared along with the releases above, so that ReleaseHeaders does not release the same
    // headers again.
    m_streamHeaders.clear();

    CBigByteGrowingQueue queue(2000, 1);
    if (!queue.IsQueueValid())
        return QZR_OUTOFMEMORY;
    Append(&queue, kFontLine);
    static const char* const kImages[][2] = {{"vistrel.gif", "Vistrel"}, {"auvela.gif", "Auvela"},
                                             {"lettora.gif", "Lettora"}, {"imagora.gif", "Imagora"}};
    if (info.kind != CStreamInfo::kOther) {
        // The picture goes by the number of the kind: up to 2 Vistrel, 3 and 4 Auvela, 5 Lettora,
        // above that Imagora. Anyone who reorders the kinds must change this line as well.
        const auto& image = kImages[info.kind <= 2 ? 0 : info.kind <= 4 ? 1 : info.kind == 5 ? 2 : 3];
        Append(&queue, Format("<img src=\"%s\" align=\"RIGHT\" alt=\"%s\" border=\"0\">", image[0], image[1]));
    }
    Append(&queue, "<strong>Stream:</strong> " +
                       (info.bHasDescription ? Escaped(info.description) : std::string("Kaldor Container Stream")) + kBr);
    Append(&queue, "<strong>File Name:</strong> " + Escaped(m_fileName) + kBr);
    QueueModificationTime(&queue, m_ulModificationTime);
    QueueFileSize(&queue, m_ulFileSize);
    info.QueueTypeSpecificInfo(&queue);
    Append(&queue, LinkLine());
    Append(&queue, std::string(kBr) + kEndFontLine);

    IQZBuffer* pPage = nullptr;
    if (!m_pFactory || QZ_FAILED(m_pFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&pPage))) || !pPage)
        return QZR_OUTOFMEMORY;
    // Taken after the last Append, since the page is sized from it. No terminating zero is added,
    // so readers have to go by the buffer's size.
    const uint32_t ulBytes = queue.GetQueuedBytes();
    if (QZ_FAILED(pPage->SetSize(ulBytes))) {
        pPage->Release();
        return QZR_OUTOFMEMORY;
    }
    queue.DeQueue(pPage->GetBuffer(), ulBytes);
    QZReleaseAndNull(pBuffer);
    pBuffer = pPage;
    return QZR_OK;
}

// Gives up all that is held and tells the client last. A second call does nothing, which matters
// because the last Release calls it even when the client has already closed.
QZRESULT CKDViewSource::Close()
{
    if (m_bClosed)
        return QZR_OK;
    // Set before anything is released, so a Close that comes back from one of the calls below
    // returns at once.
    m_bClosed = true;
    m_fileName.clear();
    ReleaseHeaders();
    QZReleaseAndNull(m_pOptions);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pFactory);
    QZReleaseAndNull(m_pOuter);
    QZReleaseAndNull(m_pFileStat);
    if (m_pFileFormat) {
        m_pFileFormat->Close();
        static_cast<IQZPlugin*>(m_pFileFormat)->Release();
        m_pFileFormat = nullptr;
    }
    if (m_pAnswers) {
        // Detached first, as releasing our reference need not end the object.
        m_pAnswers->Detach();
        m_pAnswers->Release();
        m_pAnswers = nullptr;
    }
    IQZFileViewSourceResponse* pResponse = m_pResponse;
    // Emptied before CloseDone, so nothing the client does inside that call can reach the response
    // through this object again.
    m_pResponse = nullptr;
    if (pResponse) {
        pResponse->CloseDone(QZR_OK);
        pResponse->Release();
    }
    return QZR_OK;
}
