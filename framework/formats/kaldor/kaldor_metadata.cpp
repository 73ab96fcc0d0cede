// Meta information of the Kaldor headers: the per-stream "logical-fileinfo" properties, the
// file-information values the request's "AcceptMetaInfo" selects, the figures derived from the
// streams' type-specific data, the rule-book rewrite of logical files, image-map spans and the
// stream compatibility test.
#include "framework/formats/kaldor/kaldor_metadata.h"
#include "framework/runtime/buffer_text_view.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/codecs/audio/stream_param.h"
#include "framework/formats/kaldor/kaldor_file_format.h"
#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

// Compares whole names without regard to case, so a type with parameters behind it does not match.
bool MetaMimeIn(const std::string& mime, std::initializer_list<const char*> types)
{
    for (const char* pszType : types)
        if (strcasecmp(mime.c_str(), pszType) == 0)
            return true;
    return false;
}

// The encrypted form counts as the same type, so its headers are parsed and compared like the
// plain ones.
bool MetaIsAuvela(const std::string& mime)
{
    return MetaMimeIn(mime, {"audio/x-qj-auvela", "audio/x-qj-auvela-encrypted"});
}

bool MetaIsVistrel(const std::string& mime)
{
    return MetaMimeIn(mime, {"video/x-qj-vistrel", "video/x-qj-vistrel-encrypted"});
}

// When the property is missing, text keeps what it held; callers must go by the return value.
bool MetaString(IQZValues* pValues, const char* pszName, std::string& text)
{
    std::optional<std::string> found = CStringPropertyText(pValues, pszName);
    if (found)
        text = std::move(*found);
    return found.has_value();
}

// A text buffer of a fixed size made on first use; what does not fit is cut.
struct MetaBoundedList {
    // Tells a list that was made but stayed empty from one that was never made. The former still
    // becomes a property, with an empty text.
    bool bExists = false;
    // Counts the terminating NUL as well, so the text can grow to unSize - 1 characters.
    size_t unSize = 0;
    std::string text;

    // The first call fixes the size. When a later stream of the same kind calls again with a
    // larger one, nothing changes.
    void Make(size_t unBytes)
    {
        if (!bExists) {
            bExists = true;
            unSize = unBytes;
        }
    }
    // Does nothing before Make, while unSize is still 0, or once the text is full.
    void Append(const std::string& entry)
    {
        const std::string piece = text.empty() ? entry : ", " + entry;
        if (unSize == 0 || text.size() + 1 >= unSize)
            return;
        // The text cannot be longer than unSize - 2 here, so the subtraction does not wrap. With
        // unSize 13 and "cook, atrc" (10 characters) in the list, another ", abcd" has room for 2
        // and adds just ", ".
        text += piece.substr(0, unSize - 1 - text.size());
    }
};

// Writes the code with its highest byte first: 0x54573430 gives "TW40". Zero, which means no codec
// was found, gives an empty text and not four NULs.
std::string MetaFourCC(uint32_t ulCode)
{
    if (!ulCode)
        return "";
    const char chars[5] = {char(ulCode >> 24), char(ulCode >> 16), char(ulCode >> 8), char(ulCode), 0};
    return std::string(chars, 4);
}

// Equality is decided on the parsed fields that matter for decoding, not on the bytes. Title and
// similar texts are not among them, so two streams that differ in those alone still match. A field
// added to the comparison makes fewer streams compatible.
bool MetaAuvelaPairEqual(const uint8_t* p1, uint32_t n1, const uint8_t* p2, uint32_t n2)
{
    CStreamParam a;
    CStreamParam b;
    uint32_t ulUsed = 0;
    const QZRESULT r1 = a.ReadOneEWHeader(p1, n1, &ulUsed);
    const QZRESULT r2 = b.ReadOneEWHeader(p2, n2, &ulUsed);
    if (r1 != r2)
        return false;
    if (QZ_FAILED(r1))
        return true;
    return a.usFlavorIndex == b.usFlavorIndex && a.ulGranularity == b.ulGranularity && a.codecId == b.codecId &&
           a.ucIsInterleaved == b.ucIsInterleaved && a.usNumChannels == b.usNumChannels &&
           a.ulSampleRate == b.ulSampleRate && a.opaqueData == b.opaqueData;
}

// Compares the parsed codec tags, size, picture fields and frame rate. A header that can be parsed
// never equals one that cannot.
bool MetaVideoPairEqual(const uint8_t* p1, uint32_t n1, const uint8_t* p2, uint32_t n2)
{
    VideoTypeSpecificData a;
    VideoTypeSpecificData b;
    const bool bRead1 = a.unpack(p1, n1) != nullptr;
    const bool bRead2 = b.unpack(p2, n2) != nullptr;
    // When neither block can be parsed there are no fields to go by, so length and bytes must
    // agree.
    if (!bRead1 || !bRead2)
        return !bRead1 && !bRead2 && n1 == n2 && memcmp(p1, p2, n1) == 0;
    return a.moftag == b.moftag && a.submoftag == b.submoftag && a.uiHeight == b.uiHeight && a.uiWidth == b.uiWidth &&
           a.uiPictureField[0] == b.uiPictureField[0] && a.uiPictureField[1] == b.uiPictureField[1] &&
           a.uiPictureField[2] == b.uiPictureField[2] && a.framesPerSecond == b.framesPerSecond;
}

// Two codecs have a list name. The others add nothing, so a file with TW40 video alone ends up
// with an empty list. A name already in the list is not added again.
void MetaCodecList(MetaBoundedList& list, uint32_t ulFourCC)
{
    const char* pszName = ulFourCC == KDFourCC('T', 'W', '2', '0')   ? "tw02"
                          : ulFourCC == KDFourCC('T', 'W', '1', '0') ? "tw01"
                                                                    : nullptr;
    if (pszName && list.text.find(pszName) == std::string::npos)
        list.Append(pszName);
}

// Rates are compared as the text that will be shown, with one decimal: 29.97 and 30.0 both become
// "30.0" and share one entry.
void MetaFrameRateList(MetaBoundedList& list, float fRate)
{
    char text[32];
    snprintf(text, sizeof(text), "%.1f", double(fRate));
    size_t at = 0;
    while (at <= list.text.size()) {
        const size_t end = list.text.find(", ", at);
        // Whole entries are compared, from one separator to the next. A plain search would find
        // "5.0" inside "15.0" and leave it out.
        if (list.text.compare(at, end == std::string::npos ? std::string::npos : end - at, text) == 0 &&
            !list.text.empty())
            return;
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    list.Append(text);
}

}  // namespace

// Goes from the cheap tests to the costly ones: both blocks present, short blocks, the leading
// tag, then a comparison chosen by the MIME type. For a type that is neither audio nor video of
// the known kinds, the bytes must be the same.
QZRESULT CompareKDOpaqueData(IQZBuffer* pData1, IQZBuffer* pData2, IQZBuffer* pMimeType)
{
    if (!pData1 || !pData2)
        return QZR_FAIL;
    const uint8_t* p1 = pData1->GetBuffer();
    const uint8_t* p2 = pData2->GetBuffer();
    const uint32_t n1 = pData1->GetSize();
    const uint32_t n2 = pData2->GetSize();
    // A block too short for its tag matches only the same bytes.
    if (n1 < 4 || n2 < 4)
        return n1 == n2 && (n1 == 0 || memcmp(p1, p2, n1) == 0) ? QZR_OK : QZR_FAIL;
    // After this the tags are known to be equal, so the test for a multi-stream header below needs
    // to look at the first block alone.
    if (QZReadBE32(p1) != QZReadBE32(p2))
        return QZR_FAIL;
    std::string mime;
    // The length is cut at the first NUL, if there is one within the buffer. Without a type, mime
    // stays empty and the blocks are compared byte by byte.
    if (pMimeType && pMimeType->GetSize())
        mime.assign(reinterpret_cast<const char*>(pMimeType->GetBuffer()),
                    strnlen(reinterpret_cast<const char*>(pMimeType->GetBuffer()), pMimeType->GetSize()));
    const bool bAudio = MetaIsAuvela(mime);
    if (!bAudio && !MetaIsVistrel(mime))
        return n1 == n2 && memcmp(p1, p2, n1) == 0 ? QZR_OK : QZR_FAIL;
    auto pairEqual = bAudio ? MetaAuvelaPairEqual : MetaVideoPairEqual;
    if (QZReadBE32(p1) != KD_MLTI_ID)
        return pairEqual(p1, n1, p2, n2) ? QZR_OK : QZR_FAIL;
    MultiStreamHeader multi1;
    MultiStreamHeader multi2;
    bool bComplete1 = false;
    bool bComplete2 = false;
    multi1.unpackSubHeaders(p1, n1, bComplete1);
    multi2.unpackSubHeaders(p2, n2, bComplete2);
    const auto& subs1 = multi1.sub_headers;
    const auto& subs2 = multi2.sub_headers;
    // A header whose sub-headers could not be read in full matches nothing, not even itself.
    if (!bComplete1 || !bComplete2 || subs1.size() != subs2.size())
        return QZR_FAIL;
    // Sub-headers are paired by position, so the same ones in another order do not match. The rule
    // map is not looked at.
    for (size_t i = 0; i < subs1.size(); ++i)
        if (!pairEqual(subs1[i].first, subs1[i].second, subs2[i].first, subs2[i].second))
            return QZR_FAIL;
    return QZR_OK;
}

// Two streams are compatible when their MIME types are the same and their type-specific data
// agrees. Missing types fail.
QZRESULT VerifyKDStreamCompatibility(IQZValues* pHeader1, IQZValues* pHeader2)
{
    std::string mime1;
    std::string mime2;
    // This comparison respects case, unlike the type tests that later choose how the data is
    // compared.
    if (!MetaString(pHeader1, "MimeType", mime1) || !MetaString(pHeader2, "MimeType", mime2) || mime1 != mime2)
        return QZR_FAIL;
    // The results of the two fetches are not checked; a pointer that is still null afterwards says
    // that the header has no such data.
    IQZBuffer* pData1 = nullptr;
    IQZBuffer* pData2 = nullptr;
    pHeader1->GetPropertyBuffer("OpaqueData", pData1);
    pHeader2->GetPropertyBuffer("OpaqueData", pData2);
    QZRESULT res = QZR_FAIL;
    // No data on both sides is a match. Data on one side alone falls through both branches and
    // keeps QZR_FAIL.
    if (!pData1 && !pData2) {
        res = QZR_OK;
    } else if (pData1 && pData2) {
        // The comparison wants the type as a buffer. Either header would do, since the types were
        // found equal above.
        IQZBuffer* pMime = nullptr;
        pHeader1->GetPropertyCString("MimeType", pMime);
        res = CompareKDOpaqueData(pData1, pData2, pMime);
        QZReleaseAndNull(pMime);
    }
    QZReleaseAndNull(pData1);
    QZReleaseAndNull(pData2);
    return res;
}

// The span runs from the earliest start to the latest end over the regions. Regions at 2000 to
// 3000 and 2500 to 7000 give 7000 - 2000 = 5000. A packet that cannot be read, or one without
// regions, gives 0xFFFFFFFF.
uint32_t KaldorImageMapDuration(const uint8_t* pData, uint32_t ulLength)
{
    KDImageMapPacketData map;
    if (!map.unpack(pData, ulLength) || map.regions.empty())
        return 0xFFFFFFFF;
    uint32_t ulLatestEnd = 0;
    uint32_t ulEarliestStart = 0xFFFFFFFF;
    for (const KDImageMapRegionData& region : map.regions) {
        // The map supplies the times that a region leaves open, so the values are taken through it
        // and not straight from the region.
        ulLatestEnd = std::max(ulLatestEnd, map.RegionEnd(region));
        ulEarliestStart = std::min(ulEarliestStart, map.RegionStart(region));
    }
    // A latest end of 0 stands for no end. It must be replaced before the subtraction, or the span
    // would come out as 0.
    if (ulLatestEnd == 0)
        ulLatestEnd = 0xFFFFFFFF;
    // The values are unsigned: 2000 - 3000 would wrap to a huge span, so an end before the start
    // gives 0.
    return ulLatestEnd < ulEarliestStart ? 0 : ulLatestEnd - ulEarliestStart;
}

// Scans the text once and replaces the number in "stream<n>bandwidth", in whatever case, with the
// index of n in the list. With {9, 4}, "stream4bandwidth" becomes "Stream1Bandwidth". The rest is
// copied, except that "stream" is always written as "Stream".
std::string KaldorFixupRuleBook(const std::string& text, const std::vector<uint16_t>& logicalStreamNumbers)
{
    // The text ends at its first NUL; what lies behind it is not copied to the result.
    const size_t n = strnlen(text.c_str(), text.size());
    std::string out;
    out.reserve(2 * n);
    size_t i = 0;
    while (i < n) {
        // The length test comes first, so the comparison stays within the text. No word boundary
        // is needed before the match.
        if ((text[i] == 's' || text[i] == 'S') && n - i >= 6 && strncasecmp(text.c_str() + i, "stream", 6) == 0) {
            out += "Stream";
            i += 6;
            size_t j = i;
            while (j < n && isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            // At least one digit is required, and "bandwidth" must follow the digits directly.
            // "stream2 bandwidth" therefore keeps its number.
            if (j > i && n - j >= 9 && strncasecmp(text.c_str() + j, "bandwidth", 9) == 0) {
                // The number is held at 0x10000, one more than a stream number can be. A long row
                // of digits thus neither overflows nor matches: 70000 goes through 7, 70, 700 and
                // 7000 to 65536.
                uint32_t ulNumber = 0;
                for (size_t k = i; k < j; ++k)
                    ulNumber = std::min<uint32_t>(ulNumber * 10 + uint32_t(text[k] - '0'), 0x10000);
                // A number that is not in the list gets the list's size, an index that no stream
                // has.
                size_t unIndex = logicalStreamNumbers.size();
                for (size_t k = 0; k < logicalStreamNumbers.size(); ++k) {
                    // The first match counts if a number is listed twice.
                    if (logicalStreamNumbers[k] == ulNumber) {
                        unIndex = k;
                        break;
                    }
                }
                out += std::to_string(unIndex) + "Bandwidth";
                i = j + 9;
            } else {
                // The digits are copied unchanged, and the scan goes on behind them.
                out.append(text, i, j - i);
                i = j;
            }
            continue;
        }
        out += text[i++];
    }
    return out;
}

// The place of a stream in m_LogicalStreams is the number the rewritten rules use, so the list
// must be built in that same order.
void CKaldorFileFormat::FixupFileRuleBook(std::string& text) const
{
    std::vector<uint16_t> numbers;
    // A stream without media properties still takes up a slot. Leaving it out would shift the
    // index of the streams behind it.
    for (const CLogicalStream* pStream : m_LogicalStreams)
        numbers.push_back(pStream->MediaProps() ? pStream->MediaProps()->stream_number : uint16_t(0xFFFF));
    text = KaldorFixupRuleBook(text, numbers);
}

// No buffer is treated like a packet that cannot be read.
uint32_t CKaldorFileFormat::GetImageMapDuration(IQZBuffer* pBuffer)
{
    return pBuffer ? KaldorImageMapDuration(pBuffer->GetBuffer(), pBuffer->GetSize()) : 0xFFFFFFFF;
}

// Copies the properties of one information record into a header, under the names they carry in the
// file. Properties without a name or a value are passed over, and a later property of the same
// type and name is set after the earlier one.
QZRESULT CKaldorFileFormat::ExtractMetaInfo(IQZValues* pHeader, const KDFFPLINLogicalStream& record)
{
    for (const NameValueProperty& property : record.m_logicalStream.properties) {
        if (!property.name_length || !property.value_length)
            continue;
        // The name is given by its length, so it is copied into a string before it is used as a C
        // string.
        const std::string name(reinterpret_cast<const char*>(property.name), property.name_length);
        QZRESULT res = QZR_OK;
        if (property.type == NameValueProperty::kInteger) {
            // An integer whose length cannot be read, such as one of 3 bytes, is left out without
            // an error.
            uint32_t ulValue = 0;
            if (property.IntegerValue(ulValue))
                pHeader->SetPropertyULONG32(name.c_str(), ulValue);
        } else if (property.type == NameValueProperty::kBuffer) {
            res = SetBufferPropertyCCF(pHeader, name.c_str(), property.value_data, property.value_length, m_pContext);
        } else if (property.type == NameValueProperty::kString) {
            // The value in the file comes with a length and may lack its NUL, hence the variant
            // that sees to the terminator.
            res = SetCStringPropertyCCFWithNullTerm(pHeader, name.c_str(), property.value_data, property.value_length,
                                                    m_pContext);
        }
        // Running out of memory ends the copy, and the properties set so far stay in the header.
        // Other errors cost just the one property.
        if (res == QZR_OUTOFMEMORY)
            return QZR_UNEXPECTED;
    }
    return QZR_OK;
}

// Hands the file's "StreamVersion" and "HasRelativeTS" down to the stream headers, which must
// exist by then. Without file information there is nothing to do, and that is not an error.
QZRESULT CKaldorFileFormat::InjectMetaInfoIntoStreamHeaders()
{
    if (!m_pFileInfoValues)
        return QZR_OK;
    uint32_t ulVersion = 0;
    uint32_t ulRelative = 0;
    // The results are not checked: a missing property leaves 0, and 0 is treated like no property
    // below.
    m_pFileInfoValues->GetPropertyULONG32("StreamVersion", ulVersion);
    m_pFileInfoValues->GetPropertyULONG32("HasRelativeTS", ulRelative);
    if (!ulVersion && !ulRelative)
        return QZR_OK;
    for (IQZValues* pHeader : m_StreamHeaders) {
        if (!pHeader)
            continue;
        uint32_t ulHave = 0;
        // A stream that has its own value keeps it; the file's value just fills the gap.
        if (ulVersion && QZ_FAILED(pHeader->GetPropertyULONG32("StreamVersion", ulHave)))
            pHeader->SetPropertyULONG32("StreamVersion", ulVersion);
        if (ulRelative && QZ_FAILED(pHeader->GetPropertyULONG32("HasRelativeTS", ulHave)))
            pHeader->SetPropertyULONG32("HasRelativeTS", ulRelative);
    }
    return QZR_OK;
}

// Copies strings, numbers and buffers in three passes, since the values object lists its
// properties by type. What the destination holds under other names stays. If either side is null,
// nothing happens.
void CKaldorFileFormat::CopyHeader(IQZValues* pDestination, IQZValues* pSource)
{
    if (!pDestination || !pSource)
        return;
    const char* pszName = nullptr;
    IQZBuffer* pBuffer = nullptr;
    for (QZRESULT res = pSource->GetFirstPropertyCString(pszName, pBuffer); QZ_SUCCEEDED(res);
         res = pSource->GetNextPropertyCString(pszName, pBuffer)) {
        pDestination->SetPropertyCString(pszName, pBuffer);
        // Each step of the walk hands out a reference, which has to be given back before pBuffer
        // is filled again.
        QZReleaseAndNull(pBuffer);
    }
    uint32_t ulValue = 0;
    for (QZRESULT res = pSource->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(res);
         res = pSource->GetNextPropertyULONG32(pszName, ulValue))
        pDestination->SetPropertyULONG32(pszName, ulValue);
    for (QZRESULT res = pSource->GetFirstPropertyBuffer(pszName, pBuffer); QZ_SUCCEEDED(res);
         res = pSource->GetNextPropertyBuffer(pszName, pBuffer)) {
        pDestination->SetPropertyBuffer(pszName, pBuffer);
        QZReleaseAndNull(pBuffer);
    }
}

namespace {

// The names of an "AcceptMetaInfo" list; "*" (which ends the list) gives an empty list and
// bAll set.
std::vector<std::string> KaldorMetaNames(const std::string& list, bool& bAll)
{
    std::vector<std::string> wanted;
    bAll = false;
    size_t at = 0;
    while (at < list.size()) {
        const size_t comma = list.find(',', at);
        // Names are taken exactly as they stand between the commas, without trimming: in "Width,
        // Height" the second name begins with a space.
        const std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? list.size() : comma + 1;
        // Names collected so far are dropped too, so "Rating,*" means the same as "*".
        if (name == "*") {
            bAll = true;
            return {};
        }
        // A repeated name is kept once, at its first place.
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end())
            wanted.push_back(name);
    }
    return wanted;
}

}  // namespace

// Splits the list by the same rules as the copy, so the two cannot disagree on what counts as "*".
bool KaldorMetaListWantsAll(const std::string& list)
{
    bool bAll = false;
    KaldorMetaNames(list, bAll);
    return bAll;
}

// Copies the listed values from pMeta, or the whole of it when the list holds "*". Names that
// pMeta does not have are skipped without an error.
void KaldorCopyMetaValues(IQZValues* pFileHeader, IQZValues* pMeta, const std::string& list)
{
    if (!pFileHeader || !pMeta)
        return;
    bool bAll = false;
    const std::vector<std::string> wanted = KaldorMetaNames(list, bAll);
    if (bAll) {
        CKaldorFileFormat::CopyHeader(pFileHeader, pMeta);
        return;
    }
    for (const std::string& name : wanted) {
        // Starts as null for each name, so that the release at the end of the round never touches
        // the buffer of the name before.
        IQZBuffer* pBuffer = nullptr;
        uint32_t ulValue = 0;
        // The types are tried in the order string, number, buffer, and the first that is found is
        // the one copied.
        if (QZ_SUCCEEDED(pMeta->GetPropertyCString(name.c_str(), pBuffer)) && pBuffer)
            pFileHeader->SetPropertyCString(name.c_str(), pBuffer);
        else if (QZ_SUCCEEDED(pMeta->GetPropertyULONG32(name.c_str(), ulValue)))
            pFileHeader->SetPropertyULONG32(name.c_str(), ulValue);
        else if (QZ_SUCCEEDED(pMeta->GetPropertyBuffer(name.c_str(), pBuffer)) && pBuffer)
            pFileHeader->SetPropertyBuffer(name.c_str(), pBuffer);
        QZReleaseAndNull(pBuffer);
    }
}

// The order matters: the statistics write "Width", "Height" and the codec and rate lists into
// m_pFileInfoValues, and the copy then reads them from there. The other way round, a request for
// "Width" would miss the size taken from the video stream.
QZRESULT CKaldorFileFormat::AddMetaInfo(IQZValues* pFileHeader, const std::string& list)
{
    AddTypeSpecificStats(KaldorMetaListWantsAll(list));
    KaldorCopyMetaValues(pFileHeader, m_pFileInfoValues, list);
    return QZR_OK;
}

// Reads the type-specific data of the streams once and feeds two results: the "Src" properties of
// the stream headers, set when bSetStreamProperties is true, and the file-wide figures, written to
// m_pFileInfoValues.
QZRESULT CKaldorFileFormat::AddTypeSpecificStats(bool bSetStreamProperties)
{
    // These and the three lists live outside the loop because they describe the file as a whole.
    uint32_t ulWidth = 0;
    uint32_t ulHeight = 0;
    MetaBoundedList audioCodecs;
    MetaBoundedList videoCodecs;
    MetaBoundedList frameRates;
    for (uint16_t s = 0; s < m_unStreamCount && s < m_StreamHeaders.size(); ++s) {
        IQZValues* pHeader = m_StreamHeaders[s];
        std::string mime;
        IQZBuffer* pOpaque = nullptr;
        // A stream without a header, a type or type-specific data has nothing to add and is passed
        // over.
        if (!pHeader || !MetaString(pHeader, "MimeType", mime) ||
            QZ_FAILED(pHeader->GetPropertyBuffer("OpaqueData", pOpaque)) || !pOpaque)
            continue;
        uint32_t ulAvgBitRate = 0;
        pHeader->GetPropertyULONG32("AvgBitRate", ulAvgBitRate);
        const uint8_t* p = pOpaque->GetBuffer();
        const uint32_t n = pOpaque->GetSize();
        // The length is tested first, so that a block of under 4 bytes is not read past its end.
        const bool bMulti = n >= 4 && QZReadBE32(p) == KD_MLTI_ID;
        bool bComplete = false;
        MultiStreamHeader multi;
        if (bMulti)
            multi.unpackSubHeaders(p, n, bComplete);
        // A plain header becomes a list of one, so the loops below serve both forms. Its pointer
        // leads into pOpaque.
        const auto subs = bMulti ? multi.sub_headers : std::vector<std::pair<const uint8_t*, uint32_t>>{{p, n}};
        if (MetaIsAuvela(mime)) {
            // Six bytes a name hold four characters and a separator, and one more holds the NUL. A
            // stream with a single header gets 16.
            audioCodecs.Make(bMulti ? 6 * subs.size() + 1 : 16);
            struct ChosenHeader {
                std::string codecId;
                std::string interleaverId;
                uint32_t ulSampleRate = 0;
                uint32_t ulBitsPerSample = 0;
                uint32_t ulChannels = 0;
            } chosen;
            // The stream's average is the mark a sub-header has to beat, and the figure reported
            // when none does.
            uint32_t ulBitRate = ulAvgBitRate;
            for (const auto& [pSub, ulSub] : subs) {
                CStreamParam param;
                uint32_t ulUsed = 0;
                if (QZ_FAILED(param.ReadOneEWHeader(pSub, ulSub, &ulUsed)))
                    continue;
                if (audioCodecs.text.find(param.codecId) == std::string::npos)
                    audioCodecs.Append(param.codecId);
                // Bytes a minute to bits a second: 120000 * 8 / 60 = 16000.
                const uint32_t ulRate = param.ulBytesPerMinute * 8 / 60;
                // A single header is taken whatever its rate. In a multi-stream header the mark
                // rises with each choice, which leaves the highest rate: from an average of 10000,
                // rates of 8000, 16000 and 12000 give 16000. If none is higher, chosen keeps its
                // empty texts and zeros.
                if (!bMulti || ulRate > ulBitRate) {
                    ulBitRate = ulRate;
                    chosen = {param.codecId, param.interleaverId, param.ulSampleRate, param.usBitsPerSample,
                              param.usNumChannels};
                }
            }
            if (bSetStreamProperties) {
                SetCStringPropertyCCF(pHeader, "SrcCodec", chosen.codecId.c_str(), m_pContext);
                SetCStringPropertyCCF(pHeader, "SrcInterleaver", chosen.interleaverId.c_str(), m_pContext);
                pHeader->SetPropertyULONG32("SrcBitRate", ulBitRate);
                pHeader->SetPropertyULONG32("SrcSamplesPerSecond", chosen.ulSampleRate);
                pHeader->SetPropertyULONG32("SrcBitsPerSample", chosen.ulBitsPerSample);
                pHeader->SetPropertyULONG32("SrcNumChannels", chosen.ulChannels);
            }
        } else if (MetaIsVistrel(mime)) {
            videoCodecs.Make(bMulti ? 6 * subs.size() + 1 : 16);
            frameRates.Make(bMulti ? 4 * subs.size() + 1 : 16);
            uint32_t ulCodec = 0;
            float fRate = 0;
            for (const auto& [pSub, ulSub] : subs) {
                VideoTypeSpecificData video;
                if (!video.unpack(pSub, ulSub))
                    continue;
                // The rate is 16.16 fixed point: 1966080 / 65536 = 30.0.
                const float fThisRate = float(video.framesPerSecond) / 65536.0f;
                MetaCodecList(videoCodecs, video.submoftag);
                // A single header always sets the size. With several, the first one found while no
                // size is known sets it, and the rest leave it alone.
                if (!bMulti || (ulWidth == 0 && ulHeight == 0)) {
                    ulWidth = video.uiWidth;
                    ulHeight = video.uiHeight;
                    ulCodec = video.submoftag;
                    if (bMulti || video.moftag == KD_VIDO_ID)
                        fRate = fThisRate;
                }
                // Other video tags add no frame rate, though the list has been made and will
                // appear as an empty text.
                if (video.moftag == KD_VIDO_ID)
                    MetaFrameRateList(frameRates, fThisRate);
            }
            if (bSetStreamProperties) {
                SetCStringPropertyCCF(pHeader, "SrcCodec", MetaFourCC(ulCodec).c_str(), m_pContext);
                // No rate is taken from the video headers, so the stream's average is reported.
                pHeader->SetPropertyULONG32("SrcBitRate", ulAvgBitRate);
                pHeader->SetPropertyULONG32("SrcWidth", ulWidth);
                pHeader->SetPropertyULONG32("SrcHeight", ulHeight);
                // Frames in a million seconds, so fractions survive in an integer: 30.0 gives
                // 30000000.
                pHeader->SetPropertyULONG32("SrcFramesPerMSecond", uint32_t(double(fRate) * 1000000.0));
            }
        }
        // Has to come last: p, subs and the parsed sub-headers were read from this buffer.
        pOpaque->Release();
    }
    // Without file information the file-wide figures have nowhere to go, but the stream properties
    // set above remain.
    if (!m_pFileInfoValues)
        return QZR_OK;
    // A size of 0 means no video was read. It is not written, so a "Height" that came from the
    // file itself is kept.
    if (ulHeight)
        m_pFileInfoValues->SetPropertyULONG32("Height", ulHeight);
    if (ulWidth)
        m_pFileInfoValues->SetPropertyULONG32("Width", ulWidth);
    // Goes by bExists and not by the text: a file with audio streams gets the property even when
    // no codec name could be read.
    if (audioCodecs.bExists)
        SetCStringPropertyCCF(m_pFileInfoValues, "AllAudioCodecs", audioCodecs.text.c_str(), m_pContext);
    if (videoCodecs.bExists)
        SetCStringPropertyCCF(m_pFileInfoValues, "AllVideoCodecs", videoCodecs.text.c_str(), m_pContext);
    if (frameRates.bExists)
        SetCStringPropertyCCF(m_pFileInfoValues, "AllFrameRates", frameRates.text.c_str(), m_pContext);
    return QZR_OK;
}
