// Decoding of event packet records and the texts of URL events: the target prefix, the
// renderer-event form with its escapes, and which URLs hyper-navigation may open.
#include <strings.h>

#include <cstring>

#include "framework/formats/kaldor/sync_mm.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/packing.h"
#include "framework/runtime/url_escape_util.h"

namespace {

constexpr uint32_t kSyncOldNoEnd = 0x028F5C28;
constexpr size_t kSyncMaxTarget = 64;

// The next token up to one of the delimiters, runs of delimiters before it skipped; false at
// the end of the text.
bool SyncNextToken(const std::string& text, size_t& at, const char* pszDelimiters, std::string& token)
{
    while (at < text.size() && strchr(pszDelimiters, text[at]))
        ++at;
    if (at >= text.size())
        return false;
    // Steps over just the one delimiter that ended the token, so the next call can use another
    // set: in "go?x=1" the name ends at "?" and the key at "=".
    const size_t end = text.find_first_of(pszDelimiters, at);
    token = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    return true;
}

}  // namespace

CSyncMMEvent::CSyncMMEvent(IUnknown* pContext) : m_pContext(QZHeld(pContext)) {}

CSyncMMEvent::~CSyncMMEvent()
{
    QZReleaseAndNull(m_pCustomValues);
    QZReleaseAndNull(m_pContext);
}

bool CSyncMMEvent::OnPacket(const uint8_t* p, uint32_t n, int32_t lTimeOffset)
{
    if (!p || n < 10)
        return false;
    m_unSequence = QZReadBE16(p);
    // Times are sent in units of 100 ms, so a start of 10 becomes 1000.
    m_ulStart = QZReadBE32(p + 2) * 100;
    const uint32_t ulEnd = QZReadBE32(p + 6);
    // Both end values that mean "no end" become kSyncNoEnd before scaling, so later code has one
    // value to test.
    m_ulEnd = ulEnd == kSyncNoEnd || ulEnd == kSyncOldNoEnd ? kSyncNoEnd : ulEnd * 100;
    if (lTimeOffset < 0) {
        // Widened to 64 bits before negating, because the lowest int32_t has no positive
        // counterpart in 32 bits.
        const uint32_t ulLater = uint32_t(-int64_t(lTimeOffset));
        m_ulStart += ulLater;
        // Adding to an open end would wrap it round to a small time and end the event at once.
        if (m_ulEnd != kSyncNoEnd)
            m_ulEnd += ulLater;
    } else {
        const uint32_t ulEarlier = uint32_t(lTimeOffset);
        m_ulStart = m_ulStart < ulEarlier ? 0 : m_ulStart - ulEarlier;
        // An event that ends at or before the offset is over from the start. A span of 2000 to
        // 4000 with offset 5000 gets start 0, keeps 4000 as its end, and m_bOver stops it from
        // being rendered.
        if (m_ulEnd > ulEarlier)
            m_ulEnd -= ulEarlier;
        else
            m_bOver = true;
    }
    if (n < 12)
        return false;
    // The length counts the two type bytes as well as the payload. Since it must be at least 2 and
    // fit after byte 12, the type read below stays inside the record.
    const uint32_t m = QZReadBE16(p + 10);
    if (m < 2 || m > n - 12)
        return false;
    m_unType = QZReadBE16(p + 12);
    const uint8_t* pPayload = p + 14;
    const uint32_t ulPayload = m - 2;
    if (m_unType == kSyncCustomEvent) {
        ParseCustomEvent(pPayload, ulPayload);
    } else if ((m_unType <= kSyncCopyrightEvent || m_unType == kSyncURLEvent) && m >= 3) {
        const char* pText = reinterpret_cast<const char*>(pPayload);
        m_text.assign(pText, strnlen(pText, ulPayload));
    }
    return true;
}

bool CSyncMMEvent::IsEventReadyAtTime(uint32_t ulTime) const
{
    return !m_bOver && m_ulStart <= ulTime && m_ulEnd >= ulTime;
}

bool CSyncMMEvent::IsEventOver(uint32_t ulTime)
{
    if (!m_bOver && m_ulEnd < ulTime)
        m_bOver = true;
    return m_bOver;
}

QZRESULT CSyncMMEvent::GetCustomEventValues(IQZValues*& pValues)
{
    if (!m_pCustomValues)
        return QZR_FAIL;
    QZReleaseAndNull(pValues);
    pValues = QZHeld(m_pCustomValues);
    return QZR_OK;
}

QZRESULT CSyncMMEvent::ParseCustomEvent(const uint8_t* pData, uint32_t ulSize)
{
    // The name runs up to the first NUL and the packed properties follow it. "bare" with its NUL
    // alone is valid and leaves no property set.
    const uint8_t* pNul = pData && ulSize ? static_cast<const uint8_t*>(memchr(pData, 0, ulSize)) : nullptr;
    if (!pNul)
        return QZR_FAIL;
    m_customName.assign(reinterpret_cast<const char*>(pData), size_t(pNul - pData));
    const uint32_t ulRest = uint32_t(ulSize - (pNul - pData) - 1);
    if (ulRest == 0)
        return QZR_OK;
    QZReleaseAndNull(m_pCustomValues);
    return UnpackValuesCCF(m_pCustomValues, pNul + 1, ulRest, m_pContext);
}

void SyncParseURL(const std::string& text, std::string& url, std::string& target)
{
    target = "_tq-default";
    url = text;
    // Below seven characters the prefix is not looked for, so "&&a&&b" stays a URL as a whole.
    if (text.size() < 7 || text.compare(0, 2, "&&") != 0)
        return;
    const size_t second = text.find("&&", 2);
    if (second == std::string::npos) {
        url = text.substr(2);
        return;
    }
    target = text.substr(2, second - 2);
    if (target.size() >= kSyncMaxTarget)
        target = "_current";
    url = text.substr(second + 2);
}

bool SyncParseEventString(const std::string& text, std::string& name,
                          std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string decoded;
    // The whole text is decoded before it is split into tokens; "%41" gives 4 * 16 + 1 = 65, the
    // letter A.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? QZEscapeUtil::HexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? QZEscapeUtil::HexDigitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        decoded += char(high * 16 + low);
        i += 2;
    }
    size_t at = 0;
    std::string token;
    if (!SyncNextToken(decoded, at, ":", token) || token != "tq-event" || !SyncNextToken(decoded, at, "?", name))
        return false;
    std::string key;
    std::string value;
    // A pair needs both tokens: "x=1;y=2&z=A" gives three, while a lone "x" ends the loop without
    // one.
    while (SyncNextToken(decoded, at, "=", key) && SyncNextToken(decoded, at, ";&", value))
        pairs.emplace_back(key, value);
    return true;
}

bool SyncNavigableURL(const std::string& url)
{
    // Schemes are compared without regard to case, and the slashes are part of the match, so
    // relative paths fail too.
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}
