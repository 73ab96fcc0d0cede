// The attribute fields of SDP descriptions: ranges and lengths, RTP maps and format
// parameters, frame sizes, asset information, and the alternatives and alternative groups of
// 3GPP streaming.
#include <cstring>
#include <strings.h>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/np_time.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_list.h"
#include "framework/runtime/qz_log.h"
#include "framework/sources/fmtp_parser.h"
#include "framework/sources/sdp_media_desc_parser.h"
#include "framework/sources/sdp_numbers.h"
#include "framework/sources/sdp_payload_tables.h"

namespace {

constexpr uint32_t kSdpLogCategory = QZLogFuncArea("SDPX");
// Alternatives may carry attribute lines that are alternatives again; this many levels are read.
constexpr uint32_t kSdpMaxAltDepth = 4;

// The characters of an SDP token. The range from "#" to the apostrophe adds $, % and &, and the
// range from "^" to "~" holds the small letters. Colon, semicolon, comma, equals sign and the
// terminating zero are outside the set, so the scan in ParseAltGroups stops at them without a
// length check.
bool IsSdpTokenChar(char c)
{
    return c == '!' || (c >= '#' && c <= '\'') || c == '*' || c == '+' || c == '-' || c == '.' ||
           (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= '^' && c <= '~');
}

bool IsSdpToken(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!IsSdpTokenChar(c))
            return false;
    }
    return true;
}

// Text made of blanks alone comes back empty; HandleRangeField relies on this to see "0- " as an
// open range.
std::string TrimSdpBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

uint32_t NptMilliseconds(const std::string& text)
{
    const NPTime time(text.c_str());
    return static_cast<uint32_t>(time);
}

// A signed payload type followed by at least one blank; the text after the blanks.
bool ReadSdpPayloadPrefix(const std::string& value, int32_t& lPayloadType, std::string& rest)
{
    const char* pEnd = nullptr;
    // pEnd is looked at only after a successful read. "96 config=1" gives 96 and "config=1"; a
    // bare "96" is refused because no blank follows it.
    if (!SDPReadSigned(value.c_str(), lPayloadType, &pEnd) || (*pEnd != ' ' && *pEnd != '\t'))
        return false;
    while (*pEnd == ' ' || *pEnd == '\t')
        ++pEnd;
    rest = pEnd;
    return true;
}

// The header takes each duration it is given, but the state keeps the first one that is not zero.
// HandleLine copies that one into the stream headers it makes later, so a session range becomes
// their default.
QZRESULT SetSdpDuration(IQZValues* pHeader, SDPParseState& state, uint32_t ulDuration)
{
    if (state.ulDuration == 0)
        state.ulDuration = ulDuration;
    return pHeader->SetPropertyULONG32("Duration", ulDuration);
}

} // namespace

// Reads ranges such as "npt=10-25", where the duration is the end less the start; a range without
// a unit is read the same way. The units "smpte" and "clock" give QZR_NOT_SUPPORTED, which sends
// the line to "SDPData", while a range without a dash ends the whole parse.
QZRESULT SDPMediaDescParser::HandleRangeField(const std::string& value, IQZValues* pHeader, SDPParseState& state)
{
    std::string text = value.substr(0, value.find(';'));
    // Drops the unit and the one character after it: "npt=10-25" leaves "10-25". A text of four
    // characters or fewer leaves nothing and then fails for want of a dash.
    if (strncasecmp(text.c_str(), "npt", 3) == 0)
        text = text.size() > 4 ? text.substr(4) : std::string();
    else if (strncasecmp(text.c_str(), "smpte", 5) == 0 || strncasecmp(text.c_str(), "clock", 5) == 0)
        return QZR_NOT_SUPPORTED;
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        QZLog_Set_FileAndLine("sdpmdparse", __LINE__);
        QZLog1(kSdpLogCategory, "SDPMediaDescParser::HandleRangeField: Invalid Range");
        return QZR_PARSE_ERROR;
    }
    // An open range such as "npt=0-" stores a duration of 0 and leaves bDurationSeen unset, which
    // lets fromExternalRep mark the description as live.
    uint32_t ulDuration = 0;
    const std::string end = TrimSdpBlanks(text.substr(dash + 1));
    if (!end.empty()) {
        const uint32_t ulStart = NptMilliseconds(TrimSdpBlanks(text.substr(0, dash)));
        const uint32_t ulEnd = NptMilliseconds(end);
        // An end before the start gives no duration, as an open range does.
        if (ulEnd >= ulStart) {
            // Equal start and end give 0 but still count as a seen duration, so such a description
            // is not marked as live.
            ulDuration = ulEnd - ulStart;
            state.bDurationSeen = true;
        }
    }
    return SetSdpDuration(pHeader, state, ulDuration);
}

// Takes a plain signed number, where a negative one counts as 0, or "npt=" with a time. Another
// unit, or "npt=" with nothing behind it, returns QZR_FAIL, which ends the parse.
QZRESULT SDPMediaDescParser::HandleLengthField(const std::string& value, IQZValues* pHeader, SDPParseState& state)
{
    QZRESULT result = QZR_OK;
    uint32_t ulDuration = 0;
    const size_t equals = value.find('=');
    if (equals == std::string::npos) {
        int32_t lMilliseconds = 0;
        SDPReadSigned(value.c_str(), lMilliseconds);
        ulDuration = lMilliseconds > 0 ? static_cast<uint32_t>(lMilliseconds) : 0;
    } else if (strcasecmp(value.substr(0, equals).c_str(), "npt") == 0 && equals + 1 < value.size()) {
        ulDuration = NptMilliseconds(value.substr(equals + 1));
    } else {
        result = QZR_FAIL;
    }
    // Unlike a range with equal ends, a length of 0 does not count as a seen duration.
    if (ulDuration != 0)
        state.bDurationSeen = true;
    QZRESULT set = SetSdpDuration(pHeader, state, ulDuration);
    return QZ_FAILED(result) ? result : set;
}

// Applies a map only if it belongs to the header's payload type. After "m=audio 0 RTP/AVP 96 97"
// the header holds 96, so a map for 97 is passed over with QZR_OK: it neither fails the parse nor
// lands in "SDPData".
QZRESULT SDPMediaDescParser::HandleRTPMapField(const std::string& value, IQZValues* pHeader, SDPParseState& state)
{
    int32_t lPayloadType = 0;
    std::string mapping;
    if (!ReadSdpPayloadPrefix(value, lPayloadType, mapping))
        return QZR_OK;
    uint32_t ulReference = 0;
    const bool bHadPayloadType = QZ_SUCCEEDED(pHeader->GetPropertyULONG32("RTPPayloadType", ulReference));
    if (bHadPayloadType && ulReference != static_cast<uint32_t>(lPayloadType))
        return QZR_OK;

    IQZBuffer* pMimeType = nullptr;
    const bool bHasMimeType = QZ_SUCCEEDED(pHeader->GetPropertyCString("MimeType", pMimeType)) && pMimeType;
    QZReleaseAndNull(pMimeType);
    QZRESULT result = QZR_OK;
    // The media type is empty until the first "m=" line is read. A map at session level therefore
    // cannot form a MIME type, and an empty one is set if none is there.
    if (state.mediaType.empty()) {
        if (!bHasMimeType)
            result = AddString(pHeader, "MimeType", "");
        if (QZ_SUCCEEDED(result) && bHadPayloadType)
            result = QZR_FAIL;
    } else {
        result = getRTPMapInfo(mapping, pHeader, state, static_cast<uint32_t>(lPayloadType));
    }
    // A stream header has its type from the "m=" line, but the fresh header of an alternative has
    // none and takes it from the map.
    if (QZ_SUCCEEDED(result) && !bHadPayloadType)
        result = pHeader->SetPropertyULONG32("RTPPayloadType", static_cast<uint32_t>(lPayloadType));
    return result;
}

// Splits "MP4A-LATM/44100/2" at the slashes. With the media type "audio" this gives the MIME type
// "audio/MP4A-LATM", a clock of 44100 and 2 channels. Clock and channels that stay unknown are not
// written.
QZRESULT SDPMediaDescParser::getRTPMapInfo(const std::string& mapping, IQZValues* pHeader,
                                           const SDPParseState& state, uint32_t ulPayloadType)
{
    const std::string field = mapping.substr(0, mapping.find_first_of(" \t"));
    const size_t slash = field.find('/');
    const std::string encoding = field.substr(0, slash);
    const std::string mimeType = state.mediaType + "/" + encoding;
    uint32_t ulClock = 0;
    uint32_t ulChannels = 0;
    if (slash != std::string::npos) {
        const char* pEnd = nullptr;
        SDPReadUnsigned(field.c_str() + slash + 1, ulClock, &pEnd);
        if (*pEnd == '/')
            SDPReadUnsigned(pEnd + 1, ulChannels);
    }
    // A number in the map wins, then the table for the payload type, then the table for the MIME
    // type; 0 means not found at each step.
    if (ulClock == 0)
        ulClock = SDPMapPayloadToSamplesPerSecond(ulPayloadType);
    if (ulClock == 0)
        ulClock = SDPMapMimeTypeToSampleRate(mimeType.c_str());
    if (ulChannels == 0)
        ulChannels = SDPMapPayloadToChannels(ulPayloadType);
    if (ulChannels == 0)
        ulChannels = SDPMapMimeTypeToChannels(mimeType.c_str());

    QZRESULT result = QZR_OK;
    if (ulClock != 0)
        result = pHeader->SetPropertyULONG32("SamplesPerSecond", ulClock);
    if (QZ_SUCCEEDED(result) && ulChannels != 0)
        result = pHeader->SetPropertyULONG32("Channels", ulChannels);
    IQZBuffer* pMimeType = nullptr;
    // A MIME type that is already there stays, such as the one HandleMLine sets for a static
    // payload type.
    if (QZ_SUCCEEDED(result) && (QZ_FAILED(pHeader->GetPropertyCString("MimeType", pMimeType)) || !pMimeType))
        result = AddString(pHeader, "MimeType", mimeType);
    QZReleaseAndNull(pMimeType);
    return result;
}

// Keeps the raw parameter text as "PayloadParameters" and lets the parameter parser work on the
// same header. Parameters for a payload type other than the header's are passed over, but a header
// without a type accepts them.
QZRESULT SDPMediaDescParser::HandleFMTPField(const std::string& value, IQZValues* pHeader)
{
    int32_t lPayloadType = 0;
    std::string parameters;
    if (!ReadSdpPayloadPrefix(value, lPayloadType, parameters))
        return QZR_OK;
    uint32_t ulReference = 0;
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("RTPPayloadType", ulReference)) &&
        ulReference != static_cast<uint32_t>(lPayloadType))
        return QZR_OK;
    QZRESULT result = AddString(pHeader, "PayloadParameters", parameters);
    if (QZ_FAILED(result))
        return result;
    CQZFMTPParser parser(m_pContext);
    return parser.Parse(parameters.c_str(), pHeader);
}

// The value is the payload type, blanks and the size: "96 176-144" gives width 176 and height 144.
// The payload type is not compared, and the single character after the width is skipped whatever
// it is. A missing or zero side ends the parse.
QZRESULT SDPMediaDescParser::HandleFramesizeField(const std::string& value, IQZValues* pHeader)
{
    const char* p = std::strchr(value.c_str(), ' ');
    uint32_t ulWidth = 0;
    uint32_t ulHeight = 0;
    if (p) {
        while (*p == ' ')
            ++p;
        const char* pEnd = nullptr;
        SDPReadUnsigned(p, ulWidth, &pEnd);
        if (*pEnd)
            SDPReadUnsigned(pEnd + 1, ulHeight);
    }
    if (ulWidth == 0 || ulHeight == 0)
        return QZR_FAIL;
    QZRESULT result = pHeader->SetPropertyULONG32("FrameWidth", ulWidth);
    return QZ_SUCCEEDED(result) ? pHeader->SetPropertyULONG32("FrameHeight", ulHeight) : result;
}

// Each "{name=value}" group becomes a string property under the name found in the text, split at
// its first equals sign. A group without a name or an equals sign is skipped, and an unclosed one
// ends the loop. At least one property must be stored for success.
QZRESULT SDPMediaDescParser::Handle3GPPAssetInformationField(const std::string& value, IQZValues* pHeader)
{
    uint32_t ulSet = 0;
    size_t open = value.find('{');
    while (open != std::string::npos) {
        const size_t close = value.find('}', open);
        if (close == std::string::npos)
            break;
        const std::string group = value.substr(open + 1, close - open - 1);
        const size_t equals = group.find('=');
        if (equals != std::string::npos && equals > 0) {
            QZRESULT result = AddString(pHeader, group.substr(0, equals).c_str(), group.substr(equals + 1));
            if (QZ_FAILED(result))
                return result;
            ++ulSet;
        }
        open = value.find('{', close);
    }
    return ulSet > 0 ? QZR_OK : QZR_FAIL;
}

// Finds the named child values object, or makes and stores one if bCreate is set. On success the
// caller owns a reference and must release it; on failure pValues is null. An object under that
// name without the wanted interface counts as not found.
QZRESULT SDPMediaDescParser::GetIQZValue2(IQZValues* pHeader, const char* pszName, bool bCreate, IQZValues2*& pValues)
{
    pValues = nullptr;
    IQZValues2* pHeader2 = nullptr;
    if (QZ_FAILED(pHeader->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pHeader2))) || !pHeader2)
        return QZR_NOINTERFACE;
    IUnknown* pObject = nullptr;
    if (QZ_SUCCEEDED(pHeader2->GetPropertyObject(pszName, pObject)) && pObject) {
        pObject->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pValues));
        pObject->Release();
    }
    QZRESULT result = pValues ? QZR_OK : QZR_FAIL;
    if (!pValues && bCreate) {
        IQZValues* pMade = nullptr;
        result = MakeValues(pMade);
        if (QZ_SUCCEEDED(result)) {
            result = pMade->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pValues));
            pMade->Release();
        }
        // The child is stored while still empty and filled afterwards by AddAltData, which needs
        // the header to hold this same object.
        if (QZ_SUCCEEDED(result) && pValues)
            result = pHeader2->SetPropertyObject(pszName, pValues);
        if (QZ_FAILED(result))
            QZReleaseAndNull(pValues);
    }
    pHeader2->Release();
    return result;
}

QZRESULT SDPMediaDescParser::GetIQZList(IQZValues2* pValues, const char* pszName, bool bCreate, IQZList*& pList)
{
    pList = nullptr;
    IUnknown* pObject = nullptr;
    if (QZ_SUCCEEDED(pValues->GetPropertyObject(pszName, pObject)) && pObject) {
        pObject->QueryInterface(IID_IQZList, reinterpret_cast<void**>(&pList));
        pObject->Release();
    }
    if (pList || !bCreate)
        return pList ? QZR_OK : QZR_FAIL;
    QZRESULT result = m_pCCF->CreateInstance(IID_IQZList, reinterpret_cast<void**>(&pList));
    if (QZ_SUCCEEDED(result) && !pList)
        result = QZR_OUTOFMEMORY;
    if (QZ_SUCCEEDED(result))
        result = pValues->SetPropertyObject(pszName, pList);
    if (QZ_FAILED(result))
        QZReleaseAndNull(pList);
    return result;
}

// Parses one line for a numbered alternative. "1:b=AS:64" has the id "1" and the line "b=AS:64",
// which sets "AvgBitRate" to 64000 in a fresh header; AddAltData then merges that header into the
// entry "1".
QZRESULT SDPMediaDescParser::HandleAltField(const std::string& value, IQZValues* pHeader, const SDPParseState& state,
                                            uint32_t ulAltDepth)
{
    const size_t colon = value.find(':');
    // HandleALine is called with the depth raised by one, so nested "alt" lines are read at depths
    // 0 to 3 and refused at 4.
    if (colon == std::string::npos || colon == 0 || ulAltDepth >= kSdpMaxAltDepth)
        return QZR_NOT_SUPPORTED;
    const std::string id = value.substr(0, colon);
    uint32_t ulId = 0;
    IQZValues2* pHeader2 = nullptr;
    if (!SDPWholeUnsigned(id, ulId) ||
        QZ_FAILED(pHeader->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pHeader2))) || !pHeader2)
        return QZR_NOT_SUPPORTED;
    pHeader2->Release();

    const std::string rest = value.substr(colon + 1);
    if (rest.size() < 2 || rest[1] != '=')
        return QZR_NOT_SUPPORTED;
    const std::string line = rest.substr(2);
    IQZValues* pAltData = nullptr;
    QZRESULT result = MakeValues(pAltData);
    if (QZ_FAILED(result))
        return result;
    // Works on a copy, so a duration in an alternative does not change the state of the whole
    // description, while its rtpmap line still knows the media type.
    SDPParseState altState = state;
    switch (rest[0]) {
    case 'a':
        result = HandleALine(line, pAltData, altState, ulAltDepth + 1);
        break;
    case 'b':
        result = HandleBLine(line, pAltData);
        break;
    case 'c':
        result = HandleCLine(line, pAltData);
        break;
    case 'i':
        result = AddString(pAltData, "Information", line);
        break;
    case 'o':
    case 's':
    case 't':
        break;
    default:
        result = QZR_NOT_SUPPORTED;
        break;
    }
    // A line that fails inside an alternative is turned into QZR_NOT_SUPPORTED, so it is kept in
    // "SDPData" instead of ending the parse.
    if (QZ_SUCCEEDED(result))
        result = AddAltData(id, pAltData, pHeader);
    else
        result = QZR_NOT_SUPPORTED;
    pAltData->Release();
    return result;
}

// Alternatives live two levels down, under "Alt" and then under the id as written. Several lines
// with one id gather in the same entry.
QZRESULT SDPMediaDescParser::AddAltData(const std::string& id, IQZValues* pAltData, IQZValues* pHeader)
{
    IQZValues2* pAlt = nullptr;
    QZRESULT result = GetIQZValue2(pHeader, "Alt", true, pAlt);
    if (QZ_FAILED(result))
        return result;
    IQZValues2* pEntry = nullptr;
    result = GetIQZValue2(pAlt, id.c_str(), true, pEntry);
    if (QZ_SUCCEEDED(result))
        CQZHeader::mergeHeaders(pEntry, pAltData);
    QZReleaseAndNull(pEntry);
    pAlt->Release();
    return result;
}

// "BW:AS:32=1,2;64=3" is split into the key "BW:AS" and the groups "32=1,2;64=3". Tokens cannot
// hold a colon, so the joined key is unambiguous.
QZRESULT SDPMediaDescParser::HandleAltGroupField(const std::string& value, IQZValues* pHeader)
{
    const size_t first = value.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : value.find(':', first + 1);
    if (second == std::string::npos)
        return QZR_NOT_SUPPORTED;
    const std::string type = value.substr(0, first);
    const std::string subtype = value.substr(first + 1, second - first - 1);
    if (!IsSdpToken(type) || !IsSdpToken(subtype))
        return QZR_NOT_SUPPORTED;
    return ParseAltGroups(type + ":" + subtype, value.substr(second + 1), pHeader);
}

// Appends each id as four bytes, highest first: 258 becomes 0, 0, 1, 2. On success p stands on the
// first character after the list, which the caller checks; after a comma another id is read.
bool SDPMediaDescParser::ParseAltIDList(const char*& p, std::vector<uint8_t>& ids)
{
    for (;;) {
        uint32_t ulId = 0;
        const char* pEnd = nullptr;
        // A digit right behind the number means that it goes on past what was read, so the list is
        // refused rather than cut.
        if (!SDPReadUnsigned(p, ulId, &pEnd, 10) || (*pEnd >= '0' && *pEnd <= '9'))
            return false;
        ids.push_back(static_cast<uint8_t>(ulId >> 24));
        ids.push_back(static_cast<uint8_t>(ulId >> 16));
        ids.push_back(static_cast<uint8_t>(ulId >> 8));
        ids.push_back(static_cast<uint8_t>(ulId));
        p = pEnd;
        if (*p != ',')
            return true;
        ++p;
    }
}

// Builds the groups in a separate object and attaches it only when the whole text has been read,
// so bad text leaves the header as it was. "32=1,2;64=3" gives a list "32" with one buffer of
// eight bytes and a list "64" with one of four.
QZRESULT SDPMediaDescParser::ParseAltGroups(const std::string& key, const std::string& groups, IQZValues* pHeader)
{
    if (groups.empty() || !IsSdpTokenChar(groups[0]))
        return QZR_NOT_SUPPORTED;
    // The first line for a key wins; a later one goes to "SDPData". The lookup does not create, so
    // a refused line leaves no empty "Alt-Group" behind.
    IQZValues2* pAltGroup = nullptr;
    if (QZ_SUCCEEDED(GetIQZValue2(pHeader, "Alt-Group", false, pAltGroup)) && pAltGroup) {
        IUnknown* pExisting = nullptr;
        const bool bExists = QZ_SUCCEEDED(pAltGroup->GetPropertyObject(key.c_str(), pExisting)) && pExisting;
        QZReleaseAndNull(pExisting);
        QZReleaseAndNull(pAltGroup);
        if (bExists)
            return QZR_NOT_SUPPORTED;
    }

    IQZValues* pMade = nullptr;
    QZRESULT result = MakeValues(pMade);
    if (QZ_FAILED(result))
        return result;
    IQZValues2* pFresh = nullptr;
    result = pMade->QueryInterface(IID_IQZValues2, reinterpret_cast<void**>(&pFresh));
    pMade->Release();
    if (QZ_FAILED(result) || !pFresh)
        return QZR_NOT_SUPPORTED;

    const char* p = groups.c_str();
    while (QZ_SUCCEEDED(result)) {
        const char* pValue = p;
        while (IsSdpTokenChar(*p) && *p != '=')
            ++p;
        const std::string groupValue(pValue, p);
        std::vector<uint8_t> ids;
        // The order of the tests matters: p is moved past the equals sign only once that sign has
        // been seen, and the character after the ids is checked last.
        if (groupValue.empty() || *p != '=' || !ParseAltIDList(++p, ids) || (*p != ';' && *p != '\0')) {
            result = QZR_NOT_SUPPORTED;
            break;
        }
        IQZList* pList = nullptr;
        // A group value that comes twice finds its list again and adds a second buffer to it.
        result = GetIQZList(pFresh, groupValue.c_str(), true, pList);
        IQZBuffer* pIds = nullptr;
        if (QZ_SUCCEEDED(result))
            result = Bufferize(pIds, m_pContext, ids.data(), static_cast<uint32_t>(ids.size()));
        if (QZ_SUCCEEDED(result))
            result = pList->InsertTail(pIds);
        QZReleaseAndNull(pIds);
        QZReleaseAndNull(pList);
        if (QZ_FAILED(result) || *p == '\0')
            break;
        ++p;
        // A semicolon must be followed by another group, so a trailing one refuses the whole line.
        if (!IsSdpTokenChar(*p))
            result = QZR_NOT_SUPPORTED;
    }
    if (QZ_SUCCEEDED(result))
        result = GetIQZValue2(pHeader, "Alt-Group", true, pAltGroup);
    if (QZ_SUCCEEDED(result))
        result = pAltGroup->SetPropertyObject(key.c_str(), pFresh);
    QZReleaseAndNull(pAltGroup);
    pFresh->Release();
    return result;
}
