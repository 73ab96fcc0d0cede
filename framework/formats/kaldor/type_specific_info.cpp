/*
 * Turns the property set of a media stream header into an HTML summary, with one class per kind of
 * stream and one for the bandwidth rules. Attach runs first: it copies common values into the base
 * class, then unpacks the opaque data and matches it against the ASM rule book. QueueInfoInHTML
 * then writes what was stored to the byte queue. For streams, QueueCommonStreamInfoHTML opens a
 * list that the caller must close after adding its own items. A multi-rate header goes through
 * MultiRate, which links rules to sub-headers so that bit rates and old-player flags can be worked
 * out per encoding.
 */
#include "framework/formats/kaldor/type_specific_info.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "framework/engine/asm/asm_rule_book.h"
#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mime_helpers.h"
#include "framework/runtime/qz_string.h"
#include "framework/sources/metafile_view_source.h"

using namespace KaldorSummary;

namespace KaldorSummary {

// A null queue or empty text is ignored, so callers can pass whatever they have built without
// testing it.
void Append(CBigByteGrowingQueue* pQueue, const std::string& text)
{
    if (pQueue && !text.empty())
        pQueue->EnQueue(text.data(), uint32_t(text.size()));
}

// Text taken from a header goes through here before it is joined to markup; otherwise a '<' in a
// stream name would be read as the start of a tag.
std::string Escaped(const std::string& text)
{
    return MetafileView::EscapeHTML(text);
}

// Formats in two passes, the first only measuring the length. A measuring error or an empty result
// gives an empty string.
std::string Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    // vsnprintf uses up the list it is given, so the measuring pass works on a copy and leaves
    // args intact for the real one.
    va_copy(copy, args);
    const int n = vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    // The size includes the terminating zero, which lands on the string's own terminator just past
    // its n characters.
    if (n > 0)
        vsnprintf(text.data(), size_t(n) + 1, pszFormat, args);
    va_end(args);
    return text;
}

// Widths are minimums: 5 seconds prints as 05, while 125 minutes still prints in full, as there is
// no hours field.
std::string DurationText(uint32_t ulMinutes, uint32_t ulSeconds, uint32_t ulMilliseconds)
{
    return Format("%.2u:%.2u.%.3u", ulMinutes, ulSeconds, ulMilliseconds);
}

// Returns false and leaves text untouched when the set is null, the property is missing or its
// buffer is null. An empty string that is present still counts as found.
bool StringProperty(IQZValues* pValues, const char* pszName, std::string& text)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyCString(pszName, pBuffer)) || !pBuffer)
        return false;
    text = BufferText(pBuffer);
    // The lookup hands over a reference, so it is dropped once the text has been copied out.
    pBuffer->Release();
    return true;
}

}  // namespace KaldorSummary

namespace {

// The default covers a null set as well as a missing property, so a caller can't tell a stored
// value equal to the default from an absent one.
uint32_t NumberOr(IQZValues* pValues, const char* pszName, uint32_t ulDefault)
{
    uint32_t ulValue = 0;
    return pValues && QZ_SUCCEEDED(pValues->GetPropertyULONG32(pszName, ulValue)) ? ulValue : ulDefault;
}

// A rule property read as a decimal number (0 when the rule has none).
double RuleNumber(ASMRuleBook& book, uint16_t unRule, const char* pszName)
{
    // The property set comes with a reference that must be released on the way out, whether or not
    // the name is found.
    IQZValues* pProps = nullptr;
    if (QZ_FAILED(book.GetProperties(unRule, pProps)) || !pProps)
        return 0;
    std::string text;
    const bool bFound = StringProperty(pProps, pszName, text);
    pProps->Release();
    // strtod gives 0 for text that doesn't start with a number, so malformed values and absent
    // ones look the same to callers.
    return bFound ? strtod(text.c_str(), nullptr) : 0;
}

// One flag per rule: whether its condition uses the old-player variable.
std::vector<int32_t> OldPlayerRules(ASMRuleBook& book)
{
    // FindVariable gets no length, so the array must have one slot for each rule before the call.
    // A book without rules skips the call, as data() may then be null.
    std::vector<int32_t> found(book.GetNumRules(), 0);
    if (!found.empty())
        book.FindVariable(found.data(), "OldQJMPlayer");
    return found;
}

// The first non-zero "AverageBandwidth" in rule order.
uint32_t FirstAverageBandwidth(ASMRuleBook& book)
{
    // Rules with a missing, zero or negative rate are passed over. Values at or above the 32-bit
    // maximum are clamped, because converting an out-of-range double to an integer is undefined.
    for (uint16_t i = 0; i < book.GetNumRules(); ++i)
        if (const double d = RuleNumber(book, i, "AverageBandwidth"); d > 0)
            return d >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(d);
    return 0;
}

// A multi-rate header: its map and its sub-headers, each checked to lie within the bytes.
struct MultiRate {
    // Indexed by rule number; the value is the index of the sub-header that the rule selects.
    // Several rules may name the same sub-header.
    std::vector<uint16_t> map;
    // Pointer and length pairs that refer to the unpacked bytes rather than own them, so the
    // vector given to Unpack must stay alive and unchanged while they are used.
    std::vector<std::pair<const uint8_t*, uint32_t>> headers;

    // Succeeds only if the header parses and is also reported complete. After a partial parse the
    // map and headers are filled in, but the result is still false and callers reject the stream.
    bool Unpack(const std::vector<uint8_t>& opaque)
    {
        MultiStreamHeader multi;
        bool bComplete = false;
        if (!multi.unpackSubHeaders(opaque.data(), uint32_t(opaque.size()), bComplete))
            return false;
        map = multi.rule_to_header_map;
        headers = multi.sub_headers;
        return bComplete;
    }
    // Tells whether at least one rule selects the sub-header; callers use it to leave out
    // encodings that no rule can reach.
    bool Maps(uint16_t unHeader) const
    {
        for (uint16_t h : map)
            if (h == unHeader)
                return true;
        return false;
    }
    // The sum of "AverageBandwidth" of the rules mapped to the sub-header that the book has.
    uint32_t Bandwidth(ASMRuleBook& book, uint16_t unHeader) const
    {
        // Adds up in double so that large rates can't wrap before the clamp. With map {0, 0, 1}
        // and rule averages 20000, 12000 and 80000, sub-header 0 gets 32000 and sub-header 1 gets
        // 80000. The second loop bound covers a map that is longer than the rule book.
        double dSum = 0;
        for (size_t r = 0; r < map.size() && r < book.GetNumRules(); ++r)
            if (map[r] == unHeader)
                dSum += RuleNumber(book, uint16_t(r), "AverageBandwidth");
        return dSum >= 4294967295.0 ? 0xFFFFFFFFu : dSum > 0 ? uint32_t(dSum) : 0;
    }
    // One flagged rule is enough to mark the whole sub-header. The flags come from OldPlayerRules
    // and share the map's rule numbering.
    bool UsesOldPlayer(const std::vector<int32_t>& oldPlayer, uint16_t unHeader) const
    {
        for (size_t r = 0; r < map.size() && r < oldPlayer.size(); ++r)
            if (map[r] == unHeader && oldPlayer[r])
                return true;
        return false;
    }
};

bool IsMultiRate(const std::vector<uint8_t>& opaque)
{
    // The size test must come first, since memcmp would otherwise read past the end of a short
    // buffer.
    return opaque.size() >= 4 && memcmp(opaque.data(), "MLTI", 4) == 0;
}

// Packs four characters with the first in the top byte, so "VIDO" becomes 0x5649444F. The uint8_t
// casts stop a signed char from spreading its sign bit over the higher bytes. Being constexpr, it
// can serve as a case label.
constexpr uint32_t FourCC(const char* p)
{
    return uint32_t(uint8_t(p[0])) << 24 | uint32_t(uint8_t(p[1])) << 16 | uint32_t(uint8_t(p[2])) << 8 | uint8_t(p[3]);
}

}  // namespace

// Copies the opaque data so that it outlives the header's buffer. The output is cleared first, so
// a failure never leaves old bytes behind. A property whose buffer has no data still returns true,
// with an empty vector.
bool KaldorSummaryOpaque(IQZValues* pHeader, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    IQZBuffer* pOpaque = nullptr;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyBuffer("OpaqueData", pOpaque)) || !pOpaque)
        return false;
    if (pOpaque->GetBuffer())
        bytes.assign(pOpaque->GetBuffer(), pOpaque->GetBuffer() + pOpaque->GetSize());
    pOpaque->Release();
    return true;
}

// ---- base ----

ITypeSpecificInfo::ITypeSpecificInfo(IUnknown* pContext) : m_pContext(pContext)
{
    // This reference keeps the context alive for as long as the object and is given back in the
    // destructor.
    if (m_pContext)
        m_pContext->AddRef();
}

ITypeSpecificInfo::~ITypeSpecificInfo()
{
    QZReleaseAndNull(m_pGenericHeader);
    QZReleaseAndNull(m_pContext);
}

// Zero means that a rate is unknown, so both must be known and differ. A stream with only one
// known rate is not reported as variable.
bool ITypeSpecificInfo::IsVBR() const
{
    return m_fMaxBitRate != 0 && m_fAvgBitRate != 0 && m_fMaxBitRate != m_fAvgBitRate;
}

// Fills the fields shared by all stream kinds. A null header is the only failure; properties that
// are absent just leave their part of the summary out.
QZRESULT ITypeSpecificInfo::AttachCommonStreamInfo(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_POINTER;
    m_bHasMimeType = StringProperty(pHeader, "MimeType", m_mimeType);
    if (m_bHasMimeType) {
        // The check works on a separate string, so m_mimeType keeps the text as read from the
        // header. The resulting flag later raises the required player level in SetStreamName.
        CQZString mime(m_mimeType.c_str());
        m_bEncrypted = decryptMimeType(mime);
    }
    m_bHasStreamName = StringProperty(pHeader, "StreamName", m_streamName);

    const uint32_t ulDuration = NumberOr(pHeader, "Duration", 0);
    // Both zero and all bits set are taken as an unknown length, which drops the duration item
    // from the summary.
    m_bNoDuration = ulDuration == 0 || ulDuration == 0xFFFFFFFF;
    if (!m_bNoDuration) {
        // The duration is in milliseconds: 3725042 gives 62 minutes, 5 seconds and 42
        // milliseconds. Minutes are not wrapped at 60.
        m_ulMinutes = ulDuration / 60000;
        m_ulSeconds = ulDuration / 1000 % 60;
        m_ulMilliseconds = ulDuration % 1000;
    }
    m_ulStreamNumber = NumberOr(pHeader, "StreamNumber", 0);

    std::string ruleBook;
    if (StringProperty(pHeader, "ASMRuleBook", ruleBook)) {
        ASMRuleBook book(m_pContext, ruleBook.c_str());
        double dMax = 0;
        double dAvg = 0;
        // Takes the largest value over the rules, not their sum, for each of the two rates.
        // Dividing by 1000 afterwards turns bits into kilobits per second.
        for (uint16_t i = 0; i < book.GetNumRules(); ++i) {
            dMax = std::max(dMax, RuleNumber(book, i, "MaximumBandwidth"));
            dAvg = std::max(dAvg, RuleNumber(book, i, "AverageBandwidth"));
        }
        if (dMax > 0)
            m_fMaxBitRate = float(dMax / 1000);
        if (dAvg > 0)
            m_fAvgBitRate = float(dAvg / 1000);
    }
    // Zero here means that the rule book gave no usable value. Each rate falls back to the header
    // on its own, so one may come from the rules and the other from the header.
    if (m_fAvgBitRate == 0)
        m_fAvgBitRate = float(NumberOr(pHeader, "AvgBitRate", 0) / 1000.0);
    if (m_fMaxBitRate == 0)
        m_fMaxBitRate = float(NumberOr(pHeader, "MaxBitRate", 0) / 1000.0);

    if (NumberOr(pHeader, "ViewSourceInfoHeaders", 0) != 0) {
        // The new reference is taken before the old one is dropped; if the same header were
        // attached twice, the reverse order could destroy it in between.
        pHeader->AddRef();
        QZReleaseAndNull(m_pGenericHeader);
        m_pGenericHeader = pHeader;
    }
    return QZR_OK;
}

// Writes the properties that have no fixed place in the summary, and only if the header asks for
// it with a non-zero "ViewSourceInfoHeaders". bListItems chooses between list items and plain
// lines.
void ITypeSpecificInfo::EnqueueGenericInfo(CBigByteGrowingQueue* pQueue, IQZValues* pValues, bool bListItems)
{
    if (!pValues || NumberOr(pValues, "ViewSourceInfoHeaders", 0) == 0)
        return;
    const auto line = [pQueue, bListItems](const std::string& text) {
        Append(pQueue, bListItems ? std::string(kItem) + text + kBr + kEndFont : text + kBr);
    };
    // Names in these two lists are left out of the output. The comparison ignores case, so a
    // property spelled "duration" is skipped too.
    static const char* const kShownNumbers[] = {"ViewSourceInfoHeaders", "Duration",         "StreamNumber",
                                                "MaxBitRate",            "Preroll",          "Predata",
                                                "AvgBitRate",            "SamplesPerSecond", "HasOutOfOrderTS",
                                                "RTPPayloadType",        "IsTessolanDataType", "StreamCount"};
    static const char* const kShownTexts[] = {"MimeType", "StreamName", "SDPData", "ASMRuleBook"};
    const auto listed = [](const char* pszName, const auto& names) {
        for (const char* pszShown : names)
            if (strcasecmp(pszName, pszShown) == 0)
                return true;
        return false;
    };
    const char* pszName = nullptr;
    uint32_t ulValue = 0;
    // The first call starts the enumeration and the later ones continue it until one fails, which
    // is the normal end of the loop.
    for (QZRESULT res = pValues->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyULONG32(pszName, ulValue))
        if (pszName && !listed(pszName, kShownNumbers))
            line(Format("<strong>%s: </strong>%u", Escaped(pszName).c_str(), ulValue));
    IQZBuffer* pValue = nullptr;
    for (QZRESULT res = pValues->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyCString(pszName, pValue)) {
        if (pszName && !listed(pszName, kShownTexts))
            line("<strong>" + Escaped(pszName) + ": </strong>" + Escaped(BufferText(pValue)));
        // Each value arrives with its own reference. It has to be released even when the name was
        // filtered out, and before the next call overwrites the pointer.
        QZReleaseAndNull(pValue);
    }
}

// Leaves its "ul" element open on purpose: the derived class adds items to the same list and then
// closes it.
void ITypeSpecificInfo::QueueCommonStreamInfoHTML(CBigByteGrowingQueue* pQueue)
{
    std::string text = Format("<strong>Stream: %i</strong> ", int(m_ulStreamNumber));
    if (m_bHasStreamName)
        text += Escaped(m_streamName);
    text += std::string(kEndFontLine) + "<ul>";
    text += std::string(kItem) + "<strong>MIME type: </strong>";
    if (m_bHasMimeType)
        text += Escaped(m_mimeType) + kBr;
    text += kEndFont;
    if (m_fMaxBitRate != 0)
        text += kItem + Format("<strong>Max Stream Bit Rate: </strong>%.1f Kbps", m_fMaxBitRate) + kBr + kEndFont;
    // The average is shown only when it differs from the maximum, so a constant-rate stream gets a
    // single bit rate item.
    if (m_fAvgBitRate != 0 && m_fAvgBitRate != m_fMaxBitRate)
        text += kItem + Format("<strong>Avg Stream Bit Rate: </strong>%.1f Kbps", m_fAvgBitRate) + kBr + kEndFont;
    if (!m_bNoDuration)
        text += kItem + ("<strong>Duration:</strong> " + GetDurationText()) + " " + kBr + kEndFont;
    // The text must be queued before the generic properties, which write straight to the queue and
    // belong after these items.
    Append(pQueue, text);
    EnqueueGenericInfo(pQueue, m_pGenericHeader, true);
}

// ---- unknown streams ----

QZRESULT CUnknownStream::Attach(IQZValues* pHeader)
{
    const QZRESULT res = AttachCommonStreamInfo(pHeader);
    if (QZ_FAILED(res))
        return res;
    std::string ruleBook;
    // An unknown stream may lack either property. It is still accepted, just without any bit rates
    // of its own.
    if (!KaldorSummaryOpaque(pHeader, m_opaque) || !StringProperty(pHeader, "ASMRuleBook", ruleBook))
        return QZR_OK;
    ASMRuleBook book(Context(), ruleBook.c_str());
    m_bMultiRate = IsMultiRate(m_opaque);
    if (!m_bMultiRate) {
        // A single-rate stream stores one entry, possibly 0. QueueInfoInHTML lists rates only from
        // two entries up, so this one is not printed.
        m_bitRates.push_back(FirstAverageBandwidth(book));
        return QZR_OK;
    }
    MultiRate multi;
    if (!multi.Unpack(m_opaque))
        return QZR_INVALID_FILE;
    // Sub-headers that no rule selects, or whose rules add up to no bandwidth, are left out.
    for (uint16_t h = 0; h < multi.headers.size(); ++h)
        if (const uint32_t ulRate = multi.Bandwidth(book, h); multi.Maps(h) && ulRate)
            m_bitRates.push_back(ulRate);
    return QZR_OK;
}

QZRESULT CUnknownStream::QueueInfoInHTML(CBigByteGrowingQueue* pQueue)
{
    QueueCommonStreamInfoHTML(pQueue);
    std::string text;
    if (m_bitRates.size() >= 2) {
        text += std::string(kItem) + "<strong>Corvanta Bit Rates: </strong>" + kEndFont + kBr + "<ul>";
        for (uint32_t ulRate : m_bitRates)
            text += kItem + Format("%.1f Kbps", ulRate / 1000.0) + kEndFont + kBr;
        text += "</ul>";
    }
    text += std::string("</ul>") + kFontLine;
    Append(pQueue, text);
    return QZR_OK;
}

// ---- video ----

bool CVideoInfo::ReadRecord(const uint8_t* pData, uint32_t ulLength, CVideoParam& param)
{
    VideoTypeSpecificData record;
    if (!record.unpack(pData, ulLength))
        return false;
    // The first record with a non-zero size sets the dimensions for the whole stream; records
    // after it don't change them.
    if (m_ulWidth == 0 && m_ulHeight == 0) {
        m_ulWidth = record.uiWidth;
        m_ulHeight = record.uiHeight;
    }
    param.ulCodec = record.submoftag;
    param.ulMoniker = record.moftag;
    param.ulCodecVersion = record.hasPrivateData ? record.privateData[1] : 0;
    // The frame rate is a fixed-point number with 16 fraction bits: 1966080 / 65536 gives 30.0.
    // Only records with this tag add to the list of rates.
    if (record.moftag == FourCC("VIDO"))
        AddToAllFrameRatesList(record.framesPerSecond / 65536.0);
    return true;
}

// The rule book and opaque data are both required here, unlike for unknown streams. Encodings are
// stored in sub-header order, which is also the order of the HTML items and of the search in
// GetPlayerRequired.
QZRESULT CVideoInfo::Attach(IQZValues* pHeader)
{
    QZRESULT res = AttachCommonStreamInfo(pHeader);
    if (QZ_FAILED(res))
        return res;
    if (!KaldorSummaryOpaque(pHeader, m_opaque))
        return QZR_UNEXPECTED;
    std::string ruleBook;
    if (!StringProperty(pHeader, "ASMRuleBook", ruleBook))
        return QZR_OUTOFMEMORY;
    ASMRuleBook book(Context(), ruleBook.c_str());
    const std::vector<int32_t> oldPlayer = OldPlayerRules(book);

    m_bMultiRate = IsMultiRate(m_opaque);
    if (m_bMultiRate) {
        MultiRate multi;
        if (!multi.Unpack(m_opaque))
            return QZR_INVALID_FILE;
        std::vector<CVideoParam> records(multi.headers.size());
        // Remembers which sub-headers could be unpacked, so that one unreadable record drops only
        // its own encoding instead of failing the stream.
        std::vector<bool> readable(multi.headers.size(), false);
        for (size_t h = 0; h < multi.headers.size(); ++h)
            readable[h] = ReadRecord(multi.headers[h].first, multi.headers[h].second, records[h]);
        for (uint16_t h = 0; h < multi.headers.size(); ++h) {
            CVideoParam& param = records[h];
            param.ulBitRate = multi.Bandwidth(book, h);
            param.bOldPlayer = multi.UsesOldPlayer(oldPlayer, h);
            // An encoding is kept only if its record was read, a rule selects it and its bandwidth
            // is not zero. The name is set last because it depends on the codec fields filled in
            // by ReadRecord.
            if (readable[h] && multi.Maps(h) && param.ulBitRate) {
                SetStreamName(param);
                m_encodings.push_back(param);
            }
        }
        return QZR_OK;
    }
    CVideoParam param;
    param.ulBitRate = FirstAverageBandwidth(book);
    // An unreadable single record still lets Attach succeed, but leaves the list empty, and
    // QueueInfoInHTML then returns QZR_UNEXPECTED.
    if (ReadRecord(m_opaque.data(), uint32_t(m_opaque.size()), param)) {
        SetStreamName(param);
        m_encodings.push_back(param);
    }
    return QZR_OK;
}

// Adds a rate to the comma-separated text unless it is already there. Rates are compared after
// rounding to one decimal, so 29.97 and 30 both become "30.0" and appear once.
void CVideoInfo::AddToAllFrameRatesList(double dRate)
{
    const std::string rate = Format("%.1f", dRate);
    size_t at = 0;
    while (at <= m_frameRates.size()) {
        const size_t end = m_frameRates.find(", ", at);
        // Compares whole entries, so "5.0" is not mistaken for the end of "15.0". For "15.0, 30.0"
        // and a new 30.0, the first pass compares characters 0 to 3, the second starts at 6,
        // matches and returns.
        if (m_frameRates.compare(at, end == std::string::npos ? std::string::npos : end - at, rate) == 0 &&
            !m_frameRates.empty())
            return;
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    if (!m_frameRates.empty())
        m_frameRates += ", ";
    m_frameRates += rate;
}

void CVideoInfo::SetStreamName(CVideoParam& param) const
{
    // Records with another tag keep the name and level they came with; QueueInfoInHTML prints an
    // empty name if the pointer is null.
    if (param.ulMoniker != FourCC("VIDO"))
        return;
    switch (param.ulCodec) {
    case FourCC("CLV1"): param.pszName = "Vistrel Fractal"; param.lPlayerLevel = 4; break;
    case FourCC("TW10"): param.pszName = "Vistrel"; param.lPlayerLevel = 4; break;
    case FourCC("TW20"): param.pszName = "Vistrel Q7"; param.lPlayerLevel = 6; break;
    case FourCC("TW30"): param.pszName = "Vistrel 8"; param.lPlayerLevel = 8; break;
    case FourCC("TW40"):
        // The major version sits in the seven bits from bit 13 up: 0x6000 gives 3 and selects
        // "Vistrel 10", while 0x4000 gives 2 and selects "Vistrel 9".
        param.pszName = ((param.ulCodecVersion >> 13) & 0x7F) >= 3 ? "Vistrel 10" : "Vistrel 9";
        param.lPlayerLevel = 8;
        break;
    case FourCC("TW4X"): param.pszName = "Vistrel Experimental"; param.lPlayerLevel = 8; break;
    default: param.pszName = "Vistrel"; param.lPlayerLevel = 5; break;
    }
    // An encrypted stream needs at least level 8, whatever its codec would need alone.
    if (m_bEncrypted && param.lPlayerLevel < 8)
        param.lPlayerLevel = 8;
}

// A single-rate stream needs the level of its one encoding, or 0 if none was read. A multi-rate
// stream takes the first encoding flagged for old players, not the lowest level, and falls back to
// 6 if none is flagged.
int32_t CVideoInfo::GetPlayerRequired() const
{
    if (!m_bMultiRate)
        return m_encodings.empty() ? 0 : m_encodings.front().lPlayerLevel;
    for (const CVideoParam& param : m_encodings)
        if (param.bOldPlayer)
            return param.lPlayerLevel;
    return 6;
}

QZRESULT CVideoInfo::QueueInfoInHTML(CBigByteGrowingQueue* pQueue)
{
    if (m_encodings.empty())
        return QZR_UNEXPECTED;
    QueueCommonStreamInfoHTML(pQueue);
    std::string text;
    text += kItem + Format("<strong>Dimensions: </strong>%ix%i", int(m_ulWidth), int(m_ulHeight)) + kBr + kEndFont;
    text += kItem + ("<strong>Encoded Frame Rate: </strong>" + m_frameRates) + " fps" + kBr + kEndFont;
    // Opens the item that holds the codec heading. The first encoding's item is opened along with
    // the nested list, which is why the loop opens one only from the second encoding on.
    text += kItem;
    const bool bSeveral = m_encodings.size() > 1;
    text += std::string(bSeveral ? "<strong>Corvanta Video Codecs: </strong>" : "<strong>Video Codec:</strong> ") + kBr +
            kEndFont + "<ul>" + kItem;
    for (size_t i = 0; i < m_encodings.size(); ++i) {
        const CVideoParam& param = m_encodings[i];
        if (i)
            text += kItem;
        text += Format("%.1f Kbps (%s)", param.ulBitRate / 1000.0, param.pszName ? param.pszName : "");
        // The level picks the wording: an old-player encoding at level 6 or above is described as
        // meant for HTTP streaming, a lower one as a compatibility stream.
        if (param.bOldPlayer)
            text += param.lPlayerLevel >= 6 ? " - for HTTP streaming" : " - Backwards Compatibility Stream";
        text += kEndFont;
    }
    if (bSeveral)
        text += "</ul>";
    text += std::string("</ul>") + kFontLine;
    Append(pQueue, text);
    return QZR_OK;
}

// ---- audio ----

CAudioInfo::~CAudioInfo()
{
    // The list owns its entries, which were created with new in Attach.
    for (CAudioStreamParam* pParam : m_encodings)
        delete pParam;
}

QZRESULT CAudioInfo::Attach(IQZValues* pHeader)
{
    QZRESULT res = AttachCommonStreamInfo(pHeader);
    if (QZ_FAILED(res))
        return res;
    if (!KaldorSummaryOpaque(pHeader, m_opaque))
        return QZR_UNEXPECTED;
    std::string ruleBook;
    if (!StringProperty(pHeader, "ASMRuleBook", ruleBook))
        return QZR_OUTOFMEMORY;
    ASMRuleBook book(Context(), ruleBook.c_str());
    const std::vector<int32_t> oldPlayer = OldPlayerRules(book);

    // Reads one header, names it and stores it. The entry is stored even if the read fails, so the
    // destructor frees it in every case and the caller still gets the read result. Unlike video,
    // no sub-header is dropped for lacking a rule or bandwidth.
    const auto add = [this](const uint8_t* pData, uint32_t ulLength, bool bOldPlayer) {
        auto* pParam = new (std::nothrow) CAudioStreamParam;
        if (!pParam)
            return QZR_OUTOFMEMORY;
        pParam->bOldPlayer = bOldPlayer;
        const QZRESULT read = pParam->ReadOneEWHeader(pData, ulLength);
        // Must follow the read, because the name is chosen from the codec id and flavor index in
        // the parameters.
        SetStreamName(*pParam);
        m_encodings.push_back(pParam);
        return read;
    };
    m_bMultiRate = IsMultiRate(m_opaque);
    if (!m_bMultiRate)
        return add(m_opaque.data(), uint32_t(m_opaque.size()), false);
    MultiRate multi;
    if (!multi.Unpack(m_opaque))
        return QZR_INVALID_FILE;
    res = QZR_OK;
    for (uint16_t h = 0; h < multi.headers.size(); ++h)
        res = add(multi.headers[h].first, multi.headers[h].second, multi.UsesOldPlayer(oldPlayer, h));
    return res;
}

void CAudioInfo::SetStreamName(CAudioStreamParam& param) const
{
    // The flavor index selects the entry directly in each of these tables, so their order must not
    // change and new texts can only go at the end.
    static const char* const kTarv[] = {"8 Kbps Music - Auvela",
                                        "11 Kbps Music - Auvela",
                                        "16 Kbps Music - Auvela",
                                        "20 Kbps Music - Auvela",
                                        "32 Kbps Music - Auvela",
                                        "44 Kbps Music - Auvela",
                                        "64 Kbps Music - Auvela",
                                        "32 Kbps - Auvela",
                                        "6 Kbps Music - Auvela",
                                        "20 Kbps Stereo Music",
                                        "32 Kbps Stereo Music",
                                        "44 Kbps Stereo Music",
                                        "64 Kbps Stereo Music",
                                        "96 Kbps Stereo Music",
                                        "64 Kbps - Auvela",
                                        "20 Kbps Music High Response - Auvela",
                                        "32 Kbps Music High Response - Auvela",
                                        "16 Kbps Stereo Music - Auvela",
                                        "20 Kbps Stereo Music - Auvela",
                                        "20 Kbps Stereo Music High Response - Auvela",
                                        "32 Kbps Stereo Music - Auvela",
                                        "32 Kbps Stereo Music High Response - Auvela",
                                        "44 Kbps Stereo Music - Auvela",
                                        "44 Kbps Stereo Music High Response - Auvela",
                                        "64 Kbps Stereo Music - Auvela",
                                        "96 Kbps Stereo Music - Auvela",
                                        "12 Kbps Stereo Music - Auvela"};
    static const char* const kSipr[] = {"6.5 Kbps - Auvela", "8.5 Kbps - Auvela", "5 Kbps - Auvela", "16 Kbps - Auvela"};
    static const char* const kDnet[] = {"16 Kbps Music - Low Response",
                                        "16 Kbps Music - Medium Response",
                                        "16 Kbps Music - High Response",
                                        "20 Kbps Stereo Music",
                                        "40 Kbps Music",
                                        "40 Kbps Stereo Music",
                                        "16 Kbps Music - Low Response",
                                        "80 Kbps Stereo Music",
                                        "8 Kbps Music",
                                        "12 Kbps Music",
                                        "32 Kbps Music",
                                        "32 Kbps Stereo Music"};
    static const char* const kAtrc[] = {"66 kbps Stereo Music - EW 8",  "94 kbps Stereo Music - EW 8",
                                        "105 kbps Stereo Music - EW 8", "132 kbps Stereo Music - EW 8",
                                        "146 kbps Stereo Music - EW 8", "176 kbps Stereo Music - EW 8",
                                        "66 kbps Stereo Music - EW 8",  "352 kbps Stereo Music - EW 8"};
    const std::string& codec = param.codecId;
    const uint16_t f = param.usFlavorIndex;
    // Starts with an empty text so that a flavor beyond its table still prints. Each branch below
    // sets the label, which QueueInfoInHTML passes to strstr and to a %s format without a null
    // test.
    param.pszFlavourText = "";
    if (codec == "tarv") {
        param.lPlayerLevel = 6;
        if (f < std::size(kTarv))
            param.pszFlavourText = kTarv[f];
        // The bounds follow the layout of kTarv, whose last index is 26. Flavor 17 gives "16 Kbps
        // Stereo Music - Auvela" with the label "Auvela 8"; flavor 27 gives an empty text and
        // plain "Auvela". The level is 6 for all of them.
        param.pszCodecLabel = f <= 16 ? "Auvela Q7" : f <= 26 ? "Auvela 8" : "Auvela";
    } else if (codec == "sipr") {
        // Flavors 0 and 1 belong to the older label and level 4. Flavor 2 gives "5 Kbps - Auvela",
        // label "Auvela 5.0" and level 5.
        param.pszCodecLabel = f <= 1 ? "Auvela 4.0" : "Auvela 5.0";
        if (f < std::size(kSipr)) {
            param.pszFlavourText = kSipr[f];
            param.lPlayerLevel = f <= 1 ? 4 : 5;
        }
    } else if (codec == "dnet") {
        param.pszCodecLabel = "Auvela 3.0";
        param.lPlayerLevel = 3;
        if (f < std::size(kDnet))
            param.pszFlavourText = kDnet[f];
    } else if (codec == "lpcJ" || codec == "14_4") {
        param.pszFlavourText = "8 Kbps Voice";
        param.pszCodecLabel = "Auvela 1.0";
        param.lPlayerLevel = 1;
    } else if (codec == "28_8") {
        param.pszFlavourText = "15.2 Kbps Voice";
        param.pszCodecLabel = "Auvela 2.0";
        param.lPlayerLevel = 2;
    } else if (codec == "atrc") {
        // Set ahead of the table test, so flavors past the end of kAtrc also need level 8 and
        // differ only in label and text.
        param.lPlayerLevel = 8;
        if (f < std::size(kAtrc)) {
            param.pszFlavourText = kAtrc[f];
            param.pszCodecLabel = "Auvela 8 - ATRAC3";
        } else {
            param.pszCodecLabel = "Sony ATRAC3";
        }
    } else if (codec == "ewac") {
        param.pszFlavourText = "Auvela - AAC";
        param.pszCodecLabel = "Auvela 10";
        param.lPlayerLevel = 8;
    } else {
        // Codec ids not matched above get a general label, an empty flavor text and level 5.
        param.pszCodecLabel = "Auvela";
        param.lPlayerLevel = 5;
    }
    // Runs after the codec branches so that it can raise their result: an encrypted "28_8" stream
    // goes from level 2 to 8.
    if (m_bEncrypted && param.lPlayerLevel < 8)
        param.lPlayerLevel = 8;
}

// Follows the same rule as the video version. Single-rate audio is never flagged for old players,
// so its level comes straight from the only entry.
int32_t CAudioInfo::GetPlayerRequired() const
{
    if (!m_bMultiRate)
        return m_encodings.empty() ? 0 : m_encodings.front()->lPlayerLevel;
    for (const CAudioStreamParam* pParam : m_encodings)
        if (pParam->bOldPlayer)
            return pParam->lPlayerLevel;
    return 6;
}

QZRESULT CAudioInfo::QueueInfoInHTML(CBigByteGrowingQueue* pQueue)
{
    // An empty list means that nothing was attached, and the check comes before any output so that
    // no half-written section reaches the queue.
    if (m_encodings.empty())
        return QZR_UNEXPECTED;
    QueueCommonStreamInfoHTML(pQueue);
    std::string text = kItem;
    const bool bSeveral = m_encodings.size() > 1;
    text += std::string(bSeveral ? "<strong>Corvanta Audio Codecs: </strong>" : "<strong>Audio Codec:</strong> ") + kBr +
            kEndFont + "<ul>" + kItem;
    for (size_t i = 0; i < m_encodings.size(); ++i) {
        const CAudioStreamParam& param = *m_encodings[i];
        if (i)
            text += kItem;
        // Prints the flavor text first and the codec label in brackets. The sample rate after it
        // is cut to whole thousands by integer division, so 44100 shows as 44 and 11025 as 11.
        text += Format("%s (%s) ", param.pszFlavourText, param.pszCodecLabel);
        // The stream parameters hold hertz; the item shows kilohertz.
        text += Format(" %i Khz", int(param.ulSampleRate / 1000));
        // Only the "tarv" flavors 0 to 16 carry "Q7" in their label, so the label text decides the
        // wording here, where video uses the player level.
        if (param.bOldPlayer)
            text += strstr(param.pszCodecLabel, "Q7") ? " - for HTTP streaming" : " - Backwards Compatibility Stream";
        text += kEndFont;
    }
    if (bSeveral)
        text += "</ul>";
    text += std::string("</ul>") + kFontLine;
    Append(pQueue, text);
    return QZR_OK;
}

// ---- live text and slide shows ----

QZRESULT CLiveLettoraInfo::Attach(IQZValues* pHeader)
{
    const QZRESULT res = AttachCommonStreamInfo(pHeader);
    if (QZ_FAILED(res))
        return res;
    // The opaque data must be present but may be empty; the HTML then has no items beyond the
    // common ones.
    return KaldorSummaryOpaque(pHeader, m_opaque) ? QZR_OK : QZR_UNEXPECTED;
}

// Scans the opaque data as one tag and lists its name and value pairs. State 0 waits for '<', 1
// for the first letter or digit of a name, 2 for the '=' that ends it, and 3 for the space or '>'
// that ends the value. For <a b=1 c=2> the items are "a b" with "=1", then "c" with "=2".
QZRESULT CLiveLettoraInfo::QueueInfoInHTML(CBigByteGrowingQueue* pQueue)
{
    QueueCommonStreamInfoHTML(pQueue);
    std::string text;
    // Cuts out the half-open range from..to and escapes it, since the bytes come from the stream.
    // The bytes are addressed with a length, as they need not end in a zero.
    const auto piece = [this](size_t from, size_t to) {
        return Escaped(std::string(reinterpret_cast<const char*>(m_opaque.data()) + from, to - from));
    };
    int state = 0;
    size_t nameStart = 0;
    size_t valueStart = 0;
    for (size_t i = 0; i < m_opaque.size(); ++i) {
        const char c = char(m_opaque[i]);
        // A '>' outside a value ends the scan at once. Inside a value it has to reach the last
        // branch, which first writes out the value and closes the item.
        if (c == '>' && state != 3)
            break;
        if (state == 0) {
            if (c == '<')
                state = 1;
        } else if (state == 1) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                nameStart = i;
                state = 2;
            }
        } else if (state == 2) {
            if (c == '=') {
                text += std::string(kItem) + "<B>" + piece(nameStart, i) + "</B>";
                // Starts at the '=' itself, so the sign is printed as part of the value.
                valueStart = i;
                state = 3;
            }
        } else if (c == ' ' || c == '>') {
            text += piece(valueStart, i) + kBr + kEndFont;
            if (c == '>')
                break;
            state = 1;
        }
    }
    text += "</ul>";
    Append(pQueue, text);
    return QZR_OK;
}

QZRESULT CLiveImagoraInfo::Attach(IQZValues* pHeader)
{
    const QZRESULT res = AttachCommonStreamInfo(pHeader);
    if (QZ_FAILED(res))
        return res;
    return KaldorSummaryOpaque(pHeader, m_opaque) ? QZR_OK : QZR_UNEXPECTED;
}

QZRESULT CLiveImagoraInfo::QueueInfoInHTML(CBigByteGrowingQueue* pQueue)
{
    QueueCommonStreamInfoHTML(pQueue);
    // Closes the list opened by the common part; this kind of stream adds no items of its own.
    Append(pQueue, "</ul>");
    Append(pQueue, kFontLine);
    return QZR_OK;
}

// ---- the rule book ----

QZRESULT CASMInfo::Attach(IQZValues* pHeader)
{
    // A missing rule book is not an error, so the result is not tested. The common stream fields
    // are not read here, because this section shows only the rules.
    StringProperty(pHeader, "ASMRuleBook", m_ruleBook);
    return QZR_OK;
}

QZRESULT CASMInfo::QueueInfoInHTML(CBigByteGrowingQueue* pQueue)
{
    Append(pQueue, std::string("<strong>Stream Pairings</strong>") + kEndFontLine + "<ul>");
    ASMRuleBook book(Context(), m_ruleBook.c_str());
    IQZValues* pVariables = nullptr;
    // Pre-evaluation works on a set of variables, so one is built holding "Bandwidth" with a
    // starting value of "0".
    if (QZ_FAILED(CreateValuesCCF(pVariables, Context())) || !pVariables ||
        QZ_FAILED(SetCStringPropertyCCF(pVariables, "Bandwidth", "0", Context()))) {
        QZReleaseAndNull(pVariables);
        return QZR_OUTOFMEMORY;
    }
    uint32_t ulCount = book.GetNumThresholds();
    // Keeps at least one element so that data() points to real storage even when the book has no
    // thresholds.
    std::vector<float> thresholds(std::max<uint32_t>(ulCount, 1), 0.0f);
    // If evaluation fails, the count drops to zero and the section is written with an empty list
    // instead of unfilled thresholds.
    if (QZ_FAILED(book.GetPreEvaluate(thresholds.data(), ulCount, pVariables, "Bandwidth")))
        ulCount = 0;
    pVariables->Release();
    std::string text;
    // Each threshold opens a range that ends at the next one, and the last has no upper end.
    // Thresholds 0, 20000 and 34000 give 0.0 to 20.0 Kbps, 20.0 to 34.0 Kbps, and 34.0 and above.
    for (uint32_t i = 0; i < ulCount && i < thresholds.size(); ++i) {
        text += kItem + Format("<b>%.1f ", thresholds[i] / 1000.0);
        if (i + 1 < ulCount)
            text += " - " + Format("%.1f ", thresholds[i + 1] / 1000.0) + "Kbps</b>";
        else
            text += " and above</b>";
        text += std::string(kEndFont) + "<ul>";
        IQZValues* pProps = nullptr;
        // Range i is shown with the properties of rule i. The bound check covers books with more
        // thresholds than rules, whose extra ranges get an empty inner list.
        if (i < book.GetNumRules() && QZ_SUCCEEDED(book.GetProperties(uint16_t(i), pProps)) && pProps) {
            const char* pszName = nullptr;
            IQZBuffer* pValue = nullptr;
            for (QZRESULT res = pProps->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(res);
                 res = pProps->GetNextPropertyCString(pszName, pValue)) {
                text += kItem + Escaped(pszName ? pszName : "") + " = " +
                        Format("%.1f ", strtod(BufferText(pValue).c_str(), nullptr) / 1000.0) + "Kbps" + kBr + kEndFont;
                // Released on each pass, before the next call stores a new pointer; the property
                // set itself is released once the enumeration is over.
                QZReleaseAndNull(pValue);
            }
            pProps->Release();
        }
        text += "</ul>";
    }
    text += std::string("</ul>") + kFontLine;
    Append(pQueue, text);
    return QZR_OK;
}
