#include "framework/sources/metafile_view_source.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/byte_queues.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/perplex.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/server_text_helpers.h"

namespace {

bool StartsWithText(const std::string& text, const char* pszPrefix)
{
    return text.compare(0, std::strlen(pszPrefix), pszPrefix) == 0;
}

void AppendText(CBigByteGrowingQueue& page, const std::string& text)
{
    if (!text.empty())
        page.EnQueue(text.data(), static_cast<uint32_t>(text.size()));
}

// The parameter text padded with NULs to a multiple of 4 and packed.
std::string PackParameter(const std::string& parameter)
{
    std::vector<uint8_t> padded(parameter.begin(), parameter.end());
    while (padded.size() % 4 != 0)
        padded.push_back(0);
    std::vector<char> packed(CQZPerplex::PerplexSize(static_cast<uint32_t>(padded.size())));
    if (!CQZPerplex::DumpToPerplex(packed.data(), static_cast<uint32_t>(packed.size()), padded.data(),
                                   static_cast<uint32_t>(padded.size())))
        return {};
    return packed.data();
}

// The host of a URL's authority: after "://" up to the next "/" or ":".
std::string HostOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    const size_t start = scheme + 3;
    const size_t end = url.find_first_of("/:", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool IsLocalViewSource(const std::string& viewSourceURL)
{
    for (const char* pszPrefix : {"http://localhost", "http://127.0.0.1"}) {
        if (StartsWithText(viewSourceURL, pszPrefix))
            return true;
    }
    return false;
}

// Opens the link of a line; false when the line gets none.
bool PushOpenningHREF(CBigByteGrowingQueue& page, const std::string& url, const MetafileViewOptions& options)
{
    std::string target;
    std::string parameter;
    if (StartsWithText(url, "rtsp://") || StartsWithText(url, "qjm://")) {
        const std::string host = HostOf(url);
        const size_t pathStart = url.find('/', url.find("://") + 3);
        const std::string path = pathStart == std::string::npos ? std::string() : url.substr(pathStart);
        target = host == HostOf(options.viewSourceURL) ? options.viewSourceURL
                                                       : "http://" + host + options.remoteViewSourceURL;
        parameter = MetafileView::GetParameter(path, true, options.currentPath);
    } else if (url.find(':') < 6) {
        if (!IsLocalViewSource(options.viewSourceURL))
            return false;
        target = options.viewSourceURL;
        parameter = MetafileView::GetParameter(url, true, options.currentPath);
    } else {
        target = options.viewSourceURL;
        parameter = MetafileView::GetParameter(url, false, options.currentPath);
    }
    AppendText(page, "<A href=\"" + MetafileView::EscapeHTML(target + "?" + parameter) + "\">");
    return true;
}

void PushMangledDisplayedPath(CBigByteGrowingQueue& page, const std::string& url, bool bHidePaths)
{
    std::string shown = url;
    const size_t scheme = url.find("://");
    const size_t lastSlash = url.rfind('/');
    if (bHidePaths && scheme != std::string::npos && lastSlash > scheme + 2)
        shown = url.substr(0, scheme + 2) + "/.../" + url.substr(lastSlash + 1);
    AppendText(page, MetafileView::EscapeHTML(shown));
}

}  // namespace

namespace MetafileView {

std::string EscapeHTML(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string GetParameter(const std::string& path, bool bUnchanged, const std::string& currentPath)
{
    std::string resolved;
    if (bUnchanged || StartsWithText(path, "/")) {
        resolved = path;
    } else if (!path.empty() && std::isalnum(static_cast<unsigned char>(path[0]))) {
        resolved = currentPath + "/" + path;
    } else if (StartsWithText(path, "./")) {
        resolved = currentPath + path.substr(1);
    } else if (StartsWithText(path, "../")) {
        std::string base = currentPath;
        std::string rest = path;
        while (StartsWithText(rest, "../")) {
            rest = rest.substr(3);
            const size_t slash = base.rfind('/');
            base = slash == std::string::npos ? std::string() : base.substr(0, slash);
        }
        resolved = base + "/" + rest;
    } else {
        return {};
    }
    return PackParameter("src=" + resolved);
}

std::string BuildPage(const std::string& text, const MetafileViewOptions& options)
{
    CBigByteGrowingQueue page(static_cast<uint32_t>(text.size() * 2 + 256));
    AppendText(page, "<strong>Stream:</strong> EWM File<br>\n<strong>File Name:</strong> ");
    AppendText(page, EscapeHTML(options.fileName));
    AppendText(page, "<br>\n");
    QueueModificationTime(&page, options.ulModificationTime);
    QueueFileSize(&page, options.ulFileSize);
    AppendText(page, "<br>\n");

    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            continue;
        line = line.substr(first);
        if (line[0] != '#' && line[0] != '/' && line.find(':') != std::string::npos) {
            const bool bLinked = PushOpenningHREF(page, line, options);
            PushMangledDisplayedPath(page, line, options.bHidePaths);
            if (bLinked)
                AppendText(page, "</A>");
        } else {
            AppendText(page, EscapeHTML(line));
        }
        AppendText(page, "<br>\n");
    }
    std::string result(page.GetQueuedItemCount(), '\0');
    if (!result.empty())
        page.Base_DeQueueBytes(result.data(), result.size());
    return result;
}

}  // namespace MetafileView

CEWMViewSource::CEWMViewSource(IUnknown* pContext, IUnknown* pOuter) : m_pContext(pContext), m_pOuter(pOuter)
{
    if (m_pContext)
        m_pContext->AddRef();
    if (m_pOuter)
        m_pOuter->AddRef();
}

CEWMViewSource::~CEWMViewSource() = default;

uint32_t CEWMViewSource::Release()
{
    const int32_t lRemaining = m_lRefCount.fetch_sub(1) - 1;
    if (lRemaining != 0)
        return static_cast<uint32_t>(lRemaining);
    m_lRefCount.store(1);
    Close();
    delete this;
    return 0;
}

QZRESULT CEWMViewSource::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    if (IsEqualGUID(iid, IID_IQZFileViewSource)) {
        AddRef();
        *out = static_cast<IQZFileViewSource*>(this);
        return QZR_OK;
    }
    *out = nullptr;
    return m_pOuter ? m_pOuter->QueryInterface(iid, out) : QZR_NOINTERFACE;
}

QZRESULT CEWMViewSource::InitViewSource(IQZFileObject* pFileObject, IQZFileViewSourceResponse* pResponse,
                                        uint32_t ulSourceType, IQZValues* pOptions)
{
    if (ulSourceType != IQZFileViewSource::kRaw && ulSourceType != IQZFileViewSource::kHTML)
        return QZR_UNEXPECTED;
    m_ulSourceType = ulSourceType;
    QZReleaseAndNull(m_pFactory);
    m_pFactory = QZQueryAs<IQZCommonClassFactory>(m_pContext, IID_IQZCommonClassFactory);
    if (!m_pFactory)
        return QZR_NOINTERFACE;
    if (pOptions)
        pOptions->AddRef();
    QZReleaseAndNull(m_pOptions);
    m_pOptions = pOptions;
    if (pResponse)
        pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    if (m_pFileObject)
        m_pFileObject->Close();
    if (pFileObject)
        pFileObject->AddRef();
    QZReleaseAndNull(m_pFileObject);
    m_pFileObject = pFileObject;
    m_bClosed = false;
    if (IQZFileStat* pStat = QZQueryAs<IQZFileStat>(m_pFileObject, IID_IQZFileStat)) {
        pStat->Release();
        StatDone(QZR_OK, 0, 0, 0, 0, 0);
    }
    return QZR_OK;
}

QZRESULT CEWMViewSource::StatDone(QZRESULT, uint64_t ullSize, uint32_t, uint32_t, uint32_t ulModificationTime,
                                  uint32_t)
{
    if (!m_pFileObject)
        return QZR_UNEXPECTED;
    if (m_pOptions) {
        m_pOptions->SetPropertyULONG32("FileSize", static_cast<uint32_t>(ullSize));
        m_pOptions->SetPropertyULONG32("ModificationTime", ulModificationTime);
        const char* pszName = nullptr;
        if (QZ_SUCCEEDED(m_pFileObject->GetFilename(pszName)) && pszName)
            SetCStringPropertyCCF(m_pOptions, "FileName", pszName, m_pContext);
    }
    return m_pFileObject->Init(IQZFileObject::kRead, this);
}

QZRESULT CEWMViewSource::InitDone(QZRESULT status)
{
    return m_pResponse ? m_pResponse->InitDone(status) : QZR_OK;
}

QZRESULT CEWMViewSource::GetSource()
{
    if (!m_pFileObject)
        return QZR_UNEXPECTED;
    QZReleaseAndNull(m_pCollected);
    m_bReading = true;
    return m_pFileObject->Read(kReadSize);
}

void CEWMViewSource::Deliver(QZRESULT status, IQZBuffer* pSource)
{
    m_bReading = false;
    if (m_pResponse)
        m_pResponse->SourceReady(status, pSource);
}

QZRESULT CEWMViewSource::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    if (!m_bReading)
        return QZR_UNEXPECTED;
    const uint32_t ulChunk = (QZ_SUCCEEDED(status) && pBuffer) ? pBuffer->GetSize() : 0;
    if (ulChunk && !m_pCollected) {
        if (QZ_FAILED(CreateFragmentedBufferCCF(m_pCollected, m_pContext)) || !m_pCollected) {
            Deliver(QZR_OUTOFMEMORY, nullptr);
            return QZR_OUTOFMEMORY;
        }
        IQZBuffer* pWhole = QZQueryAs<IQZBuffer>(m_pCollected, IID_IQZBuffer);
        if (pWhole) {
            pWhole->Set(pBuffer->GetBuffer(), ulChunk);
            pWhole->Release();
        }
    } else if (ulChunk) {
        m_pCollected->Append(pBuffer, 0, QZ_REST_OF_BUFFER);
    }
    if (ulChunk == kReadSize)
        return m_pFileObject->Read(kReadSize);
    // A shorter chunk, or a failed read without one, ends the source: the raw source is the
    // collected buffer itself, read whole.
    IQZBuffer* pSource = nullptr;
    QZRESULT res = QZR_OK;
    if (m_ulSourceType != IQZFileViewSource::kRaw)
        res = BuildSource(pSource);
    else if (m_pCollected)
        pSource = QZQueryAs<IQZBuffer>(m_pCollected, IID_IQZBuffer);
    else
        res = CreateBufferCCF(pSource, m_pContext);
    if (QZ_FAILED(res)) {
        QZReleaseAndNull(pSource);
        Deliver(m_ulSourceType == IQZFileViewSource::kRaw ? res : QZR_FAIL, nullptr);
        return QZR_OK;
    }
    Deliver(QZR_OK, pSource);
    QZReleaseAndNull(pSource);
    return QZR_OK;
}

bool CEWMViewSource::CollectOptions(MetafileViewOptions& options)
{
    if (!m_pOptions)
        return false;
    IQZBuffer* pText = nullptr;
    const auto text = [this, &pText](const char* pszName, std::string& value) {
        if (QZ_FAILED(m_pOptions->GetPropertyCString(pszName, pText)) || !pText)
            return false;
        value = BufferTextView(pText);
        QZReleaseAndNull(pText);
        return true;
    };
    uint32_t ulHidePaths = 0;
    if (!text("ViewSourceURL", options.viewSourceURL) || !text("CurrentPath", options.currentPath) ||
        QZ_FAILED(m_pOptions->GetPropertyULONG32("HidePaths", ulHidePaths)) ||
        !text("RemoteViewSourceURL", options.remoteViewSourceURL) || !text("FileName", options.fileName))
        return false;
    options.bHidePaths = ulHidePaths != 0;
    if (QZ_SUCCEEDED(m_pOptions->GetPropertyULONG32("ModificationTime", options.ulModificationTime)))
        m_pOptions->GetPropertyULONG32("FileSize", options.ulFileSize);
    return true;
}

QZRESULT CEWMViewSource::BuildSource(IQZBuffer*& pPage)
{
    pPage = nullptr;
    MetafileViewOptions options;
    if (!CollectOptions(options))
        return QZR_FAIL;
    std::string text;
    if (IQZBuffer* pWhole = m_pCollected ? QZQueryAs<IQZBuffer>(m_pCollected, IID_IQZBuffer) : nullptr) {
        if (pWhole->GetBuffer())
            text.assign(reinterpret_cast<const char*>(pWhole->GetBuffer()), pWhole->GetSize());
        pWhole->Release();
    }
    const std::string page = MetafileView::BuildPage(text, options);
    return CreateAndSetBufferCCF(pPage, reinterpret_cast<const uint8_t*>(page.data()),
                                 static_cast<uint32_t>(page.size()), m_pContext);
}

QZRESULT CEWMViewSource::Close()
{
    if (m_bClosed)
        return QZR_OK;
    m_bClosed = true;
    QZReleaseAndNull(m_pCollected);
    QZReleaseAndNull(m_pOptions);
    QZReleaseAndNull(m_pFactory);
    if (m_pFileObject)
        m_pFileObject->Close();
    QZReleaseAndNull(m_pFileObject);
    IQZFileViewSourceResponse* pResponse = m_pResponse;
    m_pResponse = nullptr;
    if (pResponse)
        pResponse->CloseDone(QZR_OK);
    QZReleaseAndNull(pResponse);
    QZReleaseAndNull(m_pOuter);
    QZReleaseAndNull(m_pContext);
    return QZR_OK;
}
