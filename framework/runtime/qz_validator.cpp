/*
 * Decides whether a downloaded buffer is a playlist whose entries point to a protocol the player
 * can open. ValidateMetaFile() first turns away known media magic, then uses the content type or
 * the URL's extension to choose between two line scans, a tolerant one for typed text and a strict
 * one for untyped text. Both pass candidate lines to IsValidURLLine(), which looks the scheme up
 * in a list filled from fixed names and the installed file system plugins. Findings such as the
 * playlist version are left in the request's response headers.
 */
#include "framework/runtime/qz_validator.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

#include "framework/runtime/buffer_text.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_file_system_group.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_plugin_group_interfaces.h"
#include "framework/runtime/qz_xfile.h"

namespace {

// These lines open and close a versioned block; they are compared without regard to case, but as
// whole lines.
constexpr const char* kV3Start = "## .EWM_V3.0_START";
constexpr const char* kV3End = "## .EWM_V3.0_END";
constexpr const char* kV2Start = "## .EWM_V2.0_START";
constexpr const char* kV2End = "## .EWM_V2.0_END";

bool IsLocalProtocol(const char* pszProtocol)
{
    return strcasecmp(pszProtocol, "file") == 0 || strcasecmp(pszProtocol, "fileproxy") == 0 ||
           strcasecmp(pszProtocol, "fd") == 0;
}

CQZString SchemeOf(const char* pszURL)
{
    const char* pColon = pszURL ? std::strchr(pszURL, ':') : nullptr;
    return pColon ? CQZString(pszURL, static_cast<int32_t>(pColon - pszURL)) : CQZString();
}

bool ReadText(IQZValues* pValues, const char* pszName, CQZString& text)
{
    IQZBuffer* pBuffer = nullptr;
    // The value may be stored as a string or as a plain buffer, so both are tried. On failure the
    // caller's text is left as it was.
    if (QZ_FAILED(pValues->GetPropertyCString(pszName, pBuffer)) || !pBuffer) {
        if (QZ_FAILED(pValues->GetPropertyBuffer(pszName, pBuffer)) || !pBuffer)
            return false;
    }
    text = TextOfBuffer(pBuffer);
    pBuffer->Release();
    return true;
}

// The text without the white space around it, in characters of its own.
CQZString Trimmed(const char* pszText)
{
    const char* pBegin = pszText;
    // The cast matters: isspace() is undefined for negative values, which bytes above 0x7F become
    // where char is signed.
    while (std::isspace(static_cast<unsigned char>(*pBegin)))
        ++pBegin;
    const char* pEnd = pBegin + std::strlen(pBegin);
    while (pEnd > pBegin && std::isspace(static_cast<unsigned char>(pEnd[-1])))
        --pEnd;
    return CQZString(pBegin, static_cast<int32_t>(pEnd - pBegin));
}

} // namespace

QZValidator::QZValidator(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

QZValidator::~QZValidator()
{
    ClearList();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT QZValidator::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZValidator), QZ_QI_ENTRY(IQZValidator)};
    return QIFind(entries, iid, out);
}

void QZValidator::ClearList()
{
    // The list holds bare pointers to strings allocated in Append(), so each must be deleted as it
    // is removed.
    while (!m_protocols.IsEmpty())
        delete static_cast<CQZString*>(m_protocols.RemoveHead());
}

void QZValidator::Append(const CQZString& protocol)
{
    m_protocols.AddTail(new CQZString(protocol));
}

QZRESULT QZValidator::BuildProtocolList()
{
    IQZCommonClassFactory* pFactory = nullptr;
    if (!m_pContext ||
        QZ_FAILED(m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&pFactory))))
        return QZR_FAIL;
    // Cleared after the factory check, so a failed rebuild leaves the previous list in place.
    ClearList();
    Append("qjm");
    Append("rtsp");
    Append("lice");

    IUnknown* pEnumerator = nullptr;
    IQZPluginQuery* pQuery = nullptr;
    // Plugins are optional: without an enumerator the three fixed names remain and the build still
    // succeeds.
    if (QZ_SUCCEEDED(pFactory->CreateInstance(IID_IQZPluginGroupEnumerator, reinterpret_cast<void**>(&pEnumerator))) &&
        pEnumerator && QZ_SUCCEEDED(pEnumerator->QueryInterface(IID_IQZPluginQuery, reinterpret_cast<void**>(&pQuery)))) {
        uint32_t ulCount = 0;
        pQuery->GetNumPluginsGivenGroup(IID_IQZFileSystemObject, ulCount);
        for (uint32_t i = 0; i < ulCount; ++i) {
            IQZValues* pInfo = nullptr;
            if (QZ_FAILED(pQuery->GetPluginInfo(IID_IQZFileSystemObject, i, pInfo)) || !pInfo)
                continue;
            CQZString rest;
            if (ReadText(pInfo, "FileProtocol", rest)) {
                for (;;) {
                    const int32_t bar = rest.Find('|');
                    // Splits names such as "a|b" at the bars; the last piece, or a text that
                    // starts with a bar, is added as it stands. When that last piece is "lice",
                    // "tqba" is accepted along with it. Repeated names do no harm, as the lookup
                    // stops at the first match.
                    if (bar <= 0) {
                        Append(rest);
                        if (strcasecmp(rest, "lice") == 0)
                            Append("tqba");
                        break;
                    }
                    Append(rest.Left(bar));
                    rest = rest.Mid(bar + 1);
                }
            }
            pInfo->Release();
        }
    }
    if (pQuery)
        pQuery->Release();
    if (pEnumerator)
        pEnumerator->Release();
    pFactory->Release();
    return QZR_OK;
}

int32_t QZValidator::ValidateProtocol(const char* pszProtocol)
{
    // The list is built on first need, because asking the plugins is work the constructor does not
    // do. The flag is cleared whatever the build returned.
    if (m_bRefresh) {
        BuildProtocolList();
        m_bRefresh = false;
    }
    if (!pszProtocol)
        return 0;
    for (auto it = m_protocols.Begin(); it != m_protocols.End(); ++it)
        if (strcasecmp(*static_cast<CQZString*>(*it), pszProtocol) == 0)
            return 1;
    return 0;
}

bool QZValidator::IsValidURLLine(const CQZString& line, bool bLocalAllowed)
{
    const int32_t colon = line.Find(':');
    // Rejects a line without a colon as well as one that starts with it, since neither has a
    // scheme.
    if (colon < 1)
        return false;
    const CQZString protocol = line.Left(colon);
    // Local schemes are refused before the lookup, so a plugin that registers "file" cannot let
    // them in for a remote playlist.
    if (!bLocalAllowed && IsLocalProtocol(protocol))
        return false;
    return ValidateProtocol(protocol) != 0;
}

IQZValues* QZValidator::ResponseHeaders(IQZRequest* pRequest, bool& bMade)
{
    // Tells the caller whether the set is new and must still be attached to the request. The
    // returned set, which may be null, is released by the caller in both cases.
    bMade = false;
    IQZValues* pHeaders = nullptr;
    pRequest->GetResponseHeaders(pHeaders);
    if (!pHeaders && QZ_SUCCEEDED(CreateValuesCCF(pHeaders, m_pContext)) && pHeaders)
        bMade = true;
    return pHeaders;
}

void QZValidator::SetPersistentVersion(IQZRequest* pRequest, uint32_t ulVersion)
{
    bool bMade = false;
    IQZValues* pHeaders = ResponseHeaders(pRequest, bMade);
    if (!pHeaders)
        return;
    // The version sits in the top four bits: 3 is stored as 0x30000000 and 2 as 0x20000000.
    pHeaders->SetPropertyULONG32("PersistentVersion", ulVersion << 28);
    // An existing set was changed in place; a new one is unknown to the request until it is handed
    // over.
    if (bMade)
        pRequest->SetResponseHeaders(pHeaders);
    pHeaders->Release();
}

QZRESULT QZValidator::ValidateMetaFile(IQZRequest* pRequest, IQZBuffer* pBuffer)
{
    if (!pBuffer)
        return QZR_FAIL;
    const char* pszURL = nullptr;
    if (pRequest)
        pRequest->GetURL(pszURL);
    if (pszURL && QZXFile::IsPlusURL(pszURL))
        return QZR_FAIL;
    // Entries may name local files when the playlist itself came from a local scheme. Without a
    // request or URL they may not.
    const bool bLocalAllowed = pszURL && IsLocalProtocol(SchemeOf(pszURL));

    uint8_t* pData = nullptr;
    uint32_t ulLength = 0;
    pBuffer->Get(pData, ulLength);
    // Copied with its length because the buffer need not end in a NUL; NULs inside it are kept for
    // the typed scan.
    const std::string text(reinterpret_cast<const char*>(pData), pData ? ulLength : 0);

    // Media files: a container, plain audio or package magic.
    if (text.size() >= 4) {
        const char* pszMime = nullptr;
        if (text.compare(0, 4, ".KDF") == 0 || text.compare(0, 4, ".KDS") == 0 || text.compare(0, 4, ".ew\xFD") == 0)
            pszMime = "audio/x-qj-auvela";
        else if (text.compare(0, 4, "\xED\xAB\xEE\xDB") == 0)
            pszMime = "application/x-rpm";
        if (pszMime) {
            if (pRequest) {
                bool bMade = false;
                if (IQZValues* pHeaders = ResponseHeaders(pRequest, bMade)) {
                    CQZString type;
                    // A type that is already present wins; the one derived from the magic just
                    // fills the gap.
                    if (!ReadText(pHeaders, "Content-Type", type))
                        SetCStringPropertyCCF(pHeaders, "Content-Type", pszMime, m_pContext);
                    if (bMade)
                        pRequest->SetResponseHeaders(pHeaders);
                    pHeaders->Release();
                }
            }
            // Media is refused as a playlist even though it was recognized; the type set above is
            // what callers can use.
            return QZR_FAIL;
        }
    }

    bool bTyped = false;
    if (pRequest) {
        IQZValues* pHeaders = nullptr;
        pRequest->GetResponseHeaders(pHeaders);
        if (pHeaders) {
            CQZString type;
            bTyped = ReadText(pHeaders, "Content-Type", type) &&
                     (strcasecmp(type, "audio/x-qj-auvela") == 0 || strcasecmp(type, "audio/x-qj-auvela-plugin") == 0);
            pHeaders->Release();
        }
        // The extension counts if the content type did not settle the matter.
        if (!bTyped && pszURL) {
            const CQZString url(pszURL);
            const int32_t question = url.ReverseFind('?');
            // The query is cut first: in "a.ewm?x=1.2" the last dot would otherwise give ".2"
            // instead of ".ewm".
            const CQZString cut = question < 0 ? url : url.Left(question);
            const int32_t dot = cut.ReverseFind('.');
            const CQZString extension = dot < 0 ? CQZString() : cut.Mid(dot);
            bTyped = strcasecmp(extension, ".ewm") == 0 || strcasecmp(extension, ".kzm") == 0 ||
                     strcasecmp(extension, ".kdm") == 0;
        }
    }

    uint32_t ulVersion = 0;
    if (bTyped) {
        bool bValid = false;
        size_t start = 0;
        // Tries line after line until one is valid, so bad entries before a good one are
        // tolerated. A NUL ends a line here but not the text.
        while (start <= text.size() && !bValid) {
            size_t end = start;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\0')
                ++end;
            CQZString line = Trimmed(text.substr(start, end - start).c_str());
            start = end + 1;
            // Also passes over the empty piece between the two characters of a CR LF pair.
            if (line.IsEmpty())
                continue;
            if (strcasecmp(line, kV3Start) == 0) {
                ulVersion = 3;
            } else if (strcasecmp(line, kV2Start) == 0) {
                ulVersion = 2;
            } else if (strcasecmp(line, kV3End) == 0 || strcasecmp(line, kV2End) == 0 ||
                       strncasecmp(line, "--stop--", 8) == 0) {
                // An end marker stops the scan, so URLs behind it do not count.
                break;
            } else {
                if (ulVersion == 2 || ulVersion == 3) {
                    if (line.GetLength() < 6 || std::strncmp(line, "##", 2) != 0)
                        continue;
                    line = Trimmed(line.Mid(2));
                }
                bValid = IsValidURLLine(line, bLocalAllowed);
            }
        }
        // The request cannot be null here, as bTyped is set only when there is one. The version is
        // recorded even if no valid line was found, with 0 for text without a start marker.
        SetPersistentVersion(pRequest, ulVersion);
        return bValid ? QZR_OK : QZR_INVALID_METAFILE;
    }

    // Untyped: the text ends at its first NUL; the first line that is not a comment decides.
    const std::string untyped = text.substr(0, text.find('\0'));
    size_t start = 0;
    while (start < untyped.size()) {
        size_t end = start;
        while (end < untyped.size() && untyped[end] != '\n' && untyped[end] != '\r')
            ++end;
        std::string token = untyped.substr(start, end - start);
        start = end + 1;
        if (token.empty())
            continue;
        // Strips leading white space only, so a marker followed by blanks is not recognized in
        // this scan.
        const size_t first = token.find_first_not_of(" \t\r\n");
        token = first == std::string::npos ? std::string() : token.substr(first);
        const CQZString line(token.c_str());
        // The markers begin with "#" and have to be tested before the comment check below, which
        // would otherwise swallow them.
        if (strcasecmp(line, kV3Start) == 0) {
            ulVersion = 3;
            continue;
        }
        if (strcasecmp(line, kV2Start) == 0) {
            ulVersion = 2;
            continue;
        }
        if (Trimmed(line).IsEmpty() || std::strncmp(line, "//", 2) == 0 || std::strncmp(line, "#", 1) == 0)
            continue;
        // Unlike the typed scan, the first real line settles it: ordinary text that was never
        // declared a playlist should not pass because of a URL further down.
        if (!IsValidURLLine(line, bLocalAllowed))
            return QZR_FAIL;
        if (pRequest)
            SetPersistentVersion(pRequest, ulVersion);
        return QZR_OK;
    }
    // Reached when the text is empty or holds nothing but comments, markers and blank lines.
    return QZR_FAIL;
}

namespace CQZUrlWrapper {

QZRESULT Wrap(const char*, CQZString&, IUnknown*)
{
    return QZR_OUTOFMEMORY;
}

} // namespace CQZUrlWrapper
