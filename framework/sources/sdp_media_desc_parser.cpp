// The SDP line loop: line types, attribute lines and their typed form, media, bandwidth and
// connection lines, and the defaults every stream header gets.
#include "framework/sources/sdp_media_desc_parser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/char_stack.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/text_codecs.h"
#include "framework/sources/sdp_numbers.h"
#include "framework/sources/sdp_payload_tables.h"

namespace {

// Tells whether the property exists, not whether it is useful: a stored 0 counts as present.
// Several "first value wins" rules below depend on that.
bool SdpHasNumber(IQZValues* pHeader, const char* pszName)
{
    uint32_t ulValue = 0;
    return QZ_SUCCEEDED(pHeader->GetPropertyULONG32(pszName, ulValue));
}

uint32_t SdpNumberOr(IQZValues* pHeader, const char* pszName, uint32_t ulDefault)
{
    uint32_t ulValue = ulDefault;
    return QZ_SUCCEEDED(pHeader->GetPropertyULONG32(pszName, ulValue)) ? ulValue : ulDefault;
}

// The getter hands out a reference, which is given back here because only the presence matters.
bool SdpHasString(IQZValues* pHeader, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    if (QZ_FAILED(pHeader->GetPropertyCString(pszName, pBuffer)) || !pBuffer)
        return false;
    pBuffer->Release();
    return true;
}

// The end of a line's value: its first line end. In "a=" lines quoted text may hold line ends,
// and a backslash escapes the character after it.
const char* SdpLineEnd(const char* p, const char* pEnd, bool bAttribute)
{
    // Both flags stay false outside "a=" lines, so quotes and backslashes are ordinary characters
    // there. The scan also stops at a zero byte, and an unclosed quote runs to the end of the
    // text.
    bool bQuoted = false;
    bool bEscaped = false;
    for (; p < pEnd && *p; ++p) {
        const char c = *p;
        if (bAttribute) {
            // The escaped character is passed before any other test, so an escaped quote does not
            // switch the quoting and an escaped line end does not end the value.
            if (bEscaped) {
                bEscaped = false;
                continue;
            }
            if (c == '\\') {
                bEscaped = true;
                continue;
            }
            if (c == '"') {
                bQuoted = !bQuoted;
                continue;
            }
            if (bQuoted)
                continue;
        }
        if (c == '\r' || c == '\n')
            break;
    }
    return p;
}

// The value of a line from the character after "=" to its line end, collected into a new
// buffer through the context's class factory; the cursor is left at the line end.
QZRESULT SdpGetLine(const char*& p, const char* pEnd, bool bAttribute, IUnknown* pContext, std::string& value)
{
    const char* pLineEnd = SdpLineEnd(p, pEnd, bAttribute);
    CQZCharStack line(pContext);
    for (; p < pLineEnd; ++p) {
        const QZRESULT result = line.AddChar(*p);
        if (QZ_FAILED(result))
            return result;
    }
    IQZBuffer* pLine = nullptr;
    const QZRESULT result = line.Finish(pLine);
    if (QZ_FAILED(result))
        return result;
    // The text is copied into the caller's string before the buffer is released.
    value = BufferText(pLine);
    pLine->Release();
    return QZR_OK;
}

} // namespace

// Recognises the typed forms integer;5, string;"text" and buffer;"base64". Whatever does not fit
// one of them keeps the type kFieldNone and the whole text as its value: "96 config=1210;mode=x"
// has a semicolon, but "96 config=1210" is no known kind.
QZRESULT SDPParseFieldValue(const std::string& rest, SDPMediaDescParser::FieldType& type, std::string& value)
{
    type = SDPMediaDescParser::kFieldNone;
    value = rest;
    const size_t semicolon = rest.find(';');
    if (semicolon == std::string::npos)
        return QZR_OK;
    const std::string kind = rest.substr(0, semicolon);
    const std::string after = rest.substr(semicolon + 1);
    if (kind == "integer") {
        // The digits are not checked here; HandleALine does that and drops the line if they are no
        // whole number.
        type = SDPMediaDescParser::kFieldInteger;
        value = after;
        return QZR_OK;
    }
    if (kind != "string" && kind != "buffer")
        return QZR_OK;
    if (after.size() < 2 || after[0] != '"')
        return QZR_OK;
    std::string content;
    for (size_t i = 1; i < after.size(); ++i) {
        const char c = after[i];
        // The backslash is dropped and the next character taken as it is, so a\"b inside the
        // quotes yields a"b. A backslash at the very end has nothing to escape and is kept.
        if (c == '\\' && i + 1 < after.size()) {
            content.push_back(after[++i]);
        } else if (c == '"') {
            // The closing quote must be the last character. Text behind it gives QZR_UNEXPECTED,
            // which ends the parse.
            if (i + 1 != after.size())
                return QZR_UNEXPECTED;
            type = kind == "string" ? SDPMediaDescParser::kFieldString : SDPMediaDescParser::kFieldBuffer;
            value = content;
            return QZR_OK;
        } else {
            content.push_back(c);
        }
    }
    // No closing quote was found, so the outputs still hold the untyped defaults set at the top.
    return QZR_OK;
}

// The version is what the "SdpplinVersion" attribute is compared with. Init must succeed before
// parsing, since headers are made through the factory it fetches.
SDPMediaDescParser::SDPMediaDescParser(uint32_t ulVersion) : m_ulVersion(ulVersion) {}

SDPMediaDescParser::~SDPMediaDescParser()
{
    ReleaseHeaders();
    QZReleaseAndNull(m_pCCF);
    QZReleaseAndNull(m_pContext);
}

// Drops the parser's own references. It runs at the start of each parse as well as at destruction;
// the references that Parse gave to its caller are separate and stay valid.
void SDPMediaDescParser::ReleaseHeaders()
{
    QZReleaseAndNull(m_pFileHeader);
    for (IQZValues* pStream : m_streams)
        pStream->Release();
    m_streams.clear();
}

// Can be called again: the old factory and context are released first. Without a context the
// parser is left with neither and cannot make headers.
QZRESULT SDPMediaDescParser::Init(IUnknown* pContext)
{
    QZReleaseAndNull(m_pCCF);
    QZReleaseAndNull(m_pContext);
    if (!pContext)
        return QZR_FAIL;
    QZEnableLogging(pContext);
    QZRESULT result = pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pCCF));
    // The context is kept only together with its factory, so m_pCCF and m_pContext are either both
    // set or both null.
    if (QZ_SUCCEEDED(result) && m_pCCF) {
        m_pContext = pContext;
        m_pContext->AddRef();
    } else {
        m_pCCF = nullptr;
    }
    return result;
}

// Success means a usable object: a missing factory, or a factory that reports success without an
// object, becomes QZR_OUTOFMEMORY.
QZRESULT SDPMediaDescParser::MakeValues(IQZValues*& pValues)
{
    pValues = nullptr;
    if (!m_pCCF)
        return QZR_OUTOFMEMORY;
    QZRESULT result = m_pCCF->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&pValues));
    if (QZ_SUCCEEDED(result) && !pValues)
        result = QZR_OUTOFMEMORY;
    return result;
}

QZRESULT SDPMediaDescParser::AddString(IQZValues* pHeader, const char* pszName, const std::string& text)
{
    return SetCStringPropertyCCF(pHeader, pszName, text.c_str(), m_pContext);
}

QZRESULT SDPMediaDescParser::AddBuffer(IQZValues* pHeader, const char* pszName, const uint8_t* pData,
                                       uint32_t ulLength)
{
    return SetBufferPropertyCCF(pHeader, pszName, pData, ulLength, m_pContext);
}

// Returns the file header at index 0 and the streams from index 1, in the order of their "m="
// lines. The caller receives an array made with new[] and one reference to each header; the parser
// keeps its own. The outputs are set only on success.
QZRESULT SDPMediaDescParser::Parse(IQZBuffer* pDescription, uint16_t& unNumValues, IQZValues**& ppValues)
{
    if (!pDescription)
        return QZR_POINTER;
    QZRESULT result = fromExternalRep(reinterpret_cast<const char*>(pDescription->GetBuffer()),
                                      pDescription->GetBuffer() ? pDescription->GetSize() : 0);
    if (QZ_FAILED(result))
        return result;
    // One slot is needed for the file header, so 0xFFFE streams give a count of 0xFFFF, the
    // largest that fits in 16 bits.
    if (m_streams.size() > 0xFFFE)
        return QZR_FAIL;
    // Defaults depend on which properties are absent, so they wait until the whole text is read.
    // The file header gets none.
    for (IQZValues* pStream : m_streams) {
        result = TakeCareOfDefaults(pStream);
        if (QZ_FAILED(result))
            return result;
    }
    unNumValues = static_cast<uint16_t>(m_streams.size() + 1);
    ppValues = new IQZValues*[unNumValues];
    ppValues[0] = m_pFileHeader;
    for (size_t i = 0; i < m_streams.size(); ++i)
        ppValues[i + 1] = m_streams[i];
    for (uint16_t i = 0; i < unNumValues; ++i)
        ppValues[i]->AddRef();
    return QZR_OK;
}

// Reads the text line by line as a type letter, "=" and a value. Lines go to the file header until
// the first "m=" line and then to the stream it opened. A null or empty text leaves a file header
// and no streams.
QZRESULT SDPMediaDescParser::fromExternalRep(const char* pText, uint32_t ulLength)
{
    ReleaseHeaders();
    QZRESULT result = MakeValues(m_pFileHeader);
    if (QZ_FAILED(result))
        return m_pCCF ? result : QZR_OUTOFMEMORY;

    IQZValues* pCurrent = m_pFileHeader;
    // One state serves the whole description: it carries the media type from an "m=" line to the
    // rtpmap lines after it, and the duration from the session to the streams.
    SDPParseState state;
    std::string pending;
    uint32_t ulStreams = 0;
    const char* p = pText ? pText : "";
    const char* pEnd = p + (pText ? ulLength : 0);
    while (p < pEnd && *p) {
        // SdpGetLine stops before the line end, which is consumed here; blank lines and both
        // halves of CR LF go the same way.
        if (*p == '\r' || *p == '\n') {
            ++p;
            continue;
        }
        const char cType = *p++;
        // The bound is tested before the character is read. A letter without "=" directly behind
        // it ends the parse.
        if (p >= pEnd || *p != '=')
            return QZR_FAIL;
        ++p;
        std::string value;
        result = SdpGetLine(p, pEnd, cType == 'a', m_pContext, value);
        if (QZ_FAILED(result))
            return result;
        result = HandleLine(cType, value, pCurrent, state, pending, ulStreams);
        // QZR_NOT_SUPPORTED is no error in this loop: the line is kept and stored as "SDPData". It
        // is rebuilt with a plain line feed, so "k=clear" ended by CR LF is kept as "k=clear" and
        // LF.
        if (result == QZR_NOT_SUPPORTED) {
            pending += cType;
            pending += '=';
            pending += value;
            pending += '\n';
        } else if (QZ_FAILED(result)) {
            return result;
        }
    }

    // Lines kept for earlier headers were stored when the next "m=" line came; these belong to the
    // last header.
    if (!pending.empty()) {
        result = AddString(pCurrent, "SDPData", pending);
        if (QZ_FAILED(result))
            return result;
    }
    // Without streams neither property is set. "LiveStream" is added only when no duration was
    // found anywhere in the state and the description did not bring the property itself, for
    // example as "a=LiveStream:integer;0".
    if (ulStreams > 0) {
        result = m_pFileHeader->SetPropertyULONG32("StreamCount", ulStreams);
        if (QZ_SUCCEEDED(result) && !state.bDurationSeen && state.ulDuration == 0 &&
            !SdpHasNumber(m_pFileHeader, "LiveStream"))
            result = m_pFileHeader->SetPropertyULONG32("LiveStream", 1);
    }
    return result;
}

// Sends one line to its handler. pCurrent is a reference because an "m=" line switches the target
// for the lines that follow.
QZRESULT SDPMediaDescParser::HandleLine(char cType, const std::string& value, IQZValues*& pCurrent,
                                        SDPParseState& state, std::string& pending, uint32_t& ulStreams)
{
    switch (cType) {
    case 'v': {
        uint32_t ulVersion = 0;
        // Only version 0 is accepted; another number or trailing text ends the parse.
        return SDPWholeUnsigned(value, ulVersion) && ulVersion == 0 ? QZR_OK : QZR_FAIL;
    }
    case 'o':
    case 't':
        // Accepted and dropped: these lines are neither stored nor kept for "SDPData".
        return QZR_OK;
    case 's':
        if (value.empty())
            return QZR_OK;
        // The title is stored as a buffer with its length, while "Information" goes in as a
        // string.
        return AddBuffer(pCurrent, "Title", reinterpret_cast<const uint8_t*>(value.data()),
                         static_cast<uint32_t>(value.size()));
    case 'i':
        return AddString(pCurrent, "Information", value);
    case 'c':
        return HandleCLine(value, pCurrent);
    case 'b':
        return HandleBLine(value, pCurrent);
    case 'a':
        return HandleALine(value, pCurrent, state, 0);
    case 'm': {
        QZRESULT result = QZR_OK;
        // This must happen before pCurrent changes, so that the kept lines are stored in the
        // header they stood under.
        if (!pending.empty()) {
            result = AddString(pCurrent, "SDPData", pending);
            if (QZ_FAILED(result))
                return result;
            pending.clear();
        }
        IQZValues* pStream = nullptr;
        result = MakeValues(pStream);
        if (QZ_FAILED(result))
            return result;
        // The list owns the new header from here on, so ReleaseHeaders frees it even if a later
        // step fails.
        m_streams.push_back(pStream);
        pCurrent = pStream;
        // Stream numbers start at 0, one below the stream's index in the array that Parse returns.
        result = pStream->SetPropertyULONG32("StreamNumber", ulStreams);
        // This is only a default, since a range or length attribute under this "m=" line
        // overwrites it.
        if (QZ_SUCCEEDED(result) && state.ulDuration != 0)
            result = pStream->SetPropertyULONG32("Duration", state.ulDuration);
        ++ulStreams;
        return QZ_SUCCEEDED(result) ? HandleMLine(value, pStream, state) : result;
    }
    default:
        return QZR_NOT_SUPPORTED;
    }
}

// Splits an attribute at its first colon. One without a colon, such as "recvonly", is left for
// "SDPData". A typed value is stored directly under the name as written and never reaches
// HandleSpecialFields, so only untyped values get a special meaning.
QZRESULT SDPMediaDescParser::HandleALine(const std::string& value, IQZValues* pHeader, SDPParseState& state,
                                         uint32_t ulAltDepth)
{
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        return QZR_NOT_SUPPORTED;
    const std::string name = value.substr(0, colon);
    FieldType type = kFieldNone;
    std::string field;
    QZRESULT result = SDPParseFieldValue(value.substr(colon + 1), type, field);
    if (QZ_FAILED(result))
        return result;

    switch (type) {
    case kFieldInteger: {
        uint32_t ulValue = 0;
        // A value that is no whole unsigned number is dropped, and the parse goes on.
        return SDPWholeUnsigned(field, ulValue) ? pHeader->SetPropertyULONG32(name.c_str(), ulValue) : QZR_OK;
    }
    case kFieldString:
        return AddString(pHeader, name.c_str(), field);
    case kFieldBuffer: {
        // Base64 turns four characters into three bytes, and the extra four bytes leave room for
        // rounding: 8 characters reserve 10 bytes for at most 6 decoded ones.
        std::vector<uint8_t> bytes(field.size() * 3 / 4 + 4);
        const int32_t lDecoded = BinFrom64(field.data(), static_cast<int32_t>(field.size()), bytes.data());
        // Nothing decoded, or a decoding error, drops the attribute without failing the parse.
        if (lDecoded <= 0)
            return QZR_OK;
        return AddBuffer(pHeader, name.c_str(), bytes.data(), static_cast<uint32_t>(lDecoded));
    }
    case kFieldNone:
        break;
    }
    return HandleSpecialFields(name, field, pHeader, state, ulAltDepth);
}

// Names are compared without regard to case, but the property names are the spellings used here. A
// name that matches nothing returns QZR_NOT_SUPPORTED and so ends up in "SDPData".
QZRESULT SDPMediaDescParser::HandleSpecialFields(const std::string& name, const std::string& value,
                                                 IQZValues* pHeader, SDPParseState& state, uint32_t ulAltDepth)
{
    const char* pszName = name.c_str();
    uint32_t ulValue = 0;
    if (strcasecmp(pszName, "Range") == 0)
        return HandleRangeField(value, pHeader, state);
    if (strcasecmp(pszName, "length") == 0)
        return HandleLengthField(value, pHeader, state);
    if (strcasecmp(pszName, "rtpmap") == 0)
        return HandleRTPMapField(value, pHeader, state);
    if (strcasecmp(pszName, "fmtp") == 0)
        return HandleFMTPField(value, pHeader);
    if (strcasecmp(pszName, "ptime") == 0) {
        int32_t lValue = 0;
        SDPReadSigned(value.c_str(), lValue);
        return pHeader->SetPropertyULONG32("Ptime", static_cast<uint32_t>(lValue));
    }
    if (strcasecmp(pszName, "x-bufferdelay") == 0) {
        // A "Preroll" that is already there wins, even if it is 0.
        if (SdpHasNumber(pHeader, "Preroll"))
            return QZR_OK;
        SDPReadUnsigned(value.c_str(), ulValue);
        return pHeader->SetPropertyULONG32("Preroll", ulValue);
    }
    if (strcasecmp(pszName, "x-initpredecbufperiod") == 0) {
        SDPReadUnsigned(value.c_str(), ulValue);
        QZRESULT result = pHeader->SetPropertyULONG32("x-initpredecbufperiod", ulValue);
        // Converts ticks of a 90000 Hz clock to milliseconds: 135000 gives 1000 for the whole
        // second and 500 for the remaining 45000. Splitting it keeps the product within 32 bits,
        // while ulValue * 1000 would overflow from 4294968 on.
        if (QZ_SUCCEEDED(result) && !SdpHasNumber(pHeader, "Preroll"))
            result = pHeader->SetPropertyULONG32("Preroll", ulValue / 90000 * 1000 + ulValue % 90000 * 1000 / 90000);
        return result;
    }
    static const char* const kSdpIntegerAttributes[] = {
        "x-initpostdecbufperiod",  "x-predecbufsize", "x-decbyterate", "3GPP-Adaptation-Support",
        "Vortane-Adaptation-Support", "alt-default-id",
    };
    // These attributes all store an unsigned number under the spelling in the table, whatever case
    // the text used.
    for (const char* pszAttribute : kSdpIntegerAttributes) {
        if (strcasecmp(pszName, pszAttribute) == 0) {
            SDPReadUnsigned(value.c_str(), ulValue);
            return pHeader->SetPropertyULONG32(pszAttribute, ulValue);
        }
    }
    if (strcasecmp(pszName, "alt-group") == 0)
        return HandleAltGroupField(value, pHeader);
    if (strcasecmp(pszName, "alt") == 0)
        return HandleAltField(value, pHeader, state, ulAltDepth);
    if (strcasecmp(pszName, "SdpplinVersion") == 0) {
        // Versions are written as signed or as unsigned 32-bit numbers.
        uint32_t ulVersion = 0;
        if (value[0] == '-') {
            int32_t lVersion = 0;
            SDPReadSigned(value.c_str(), lVersion);
            ulVersion = static_cast<uint32_t>(lVersion);
        } else {
            SDPReadUnsigned(value.c_str(), ulVersion);
        }
        // The top four bits are the major version and the next eight the minor one: 0x20300000 is
        // 2.3. The lower bits play no part, so descriptions that differ only there are accepted.
        const uint32_t ulMajor = ulVersion >> 28;
        const uint32_t ulMinor = (ulVersion >> 20) & 0xFF;
        const uint32_t ulOwnMajor = m_ulVersion >> 28;
        const uint32_t ulOwnMinor = (m_ulVersion >> 20) & 0xFF;
        if (ulMajor > ulOwnMajor || (ulMajor == ulOwnMajor && ulMinor > ulOwnMinor))
            return QZR_REQUEST_UPGRADE;
        return QZR_OK;
    }
    if (strcasecmp(pszName, "control") == 0)
        return AddString(pHeader, "Control", value);
    if (strcasecmp(pszName, "framesize") == 0)
        return HandleFramesizeField(value, pHeader);
    if (strcasecmp(pszName, "framerate") == 0) {
        const double rate = std::strtod(value.c_str(), nullptr);
        // Written as a negation so that a NaN is refused as well as zero and negative rates.
        if (!(rate > 0.0))
            return QZR_INVALID_PARAMETER;
        // The stored value is the rate times one million: 15 becomes 15000000.
        return pHeader->SetPropertyULONG32("FramesPerMSecond", SDPRoundToUnsigned(rate * 1000.0 * 1000.0));
    }
    if (strcasecmp(pszName, "3GPP-Asset-Information") == 0)
        return Handle3GPPAssetInformationField(value, pHeader);
    return QZR_NOT_SUPPORTED;
}

// Reads "audio 0 RTP/AVP 96" as media type, port, transport and payload type. The media type stays
// in the state for the rtpmap lines that follow. A static payload type is described from the
// tables at once.
QZRESULT SDPMediaDescParser::HandleMLine(const std::string& value, IQZValues* pHeader, SDPParseState& state)
{
    if (value.empty())
        return QZR_FAIL;
    const char* p = value.c_str();
    const char* pSpace = std::strchr(p, ' ');
    state.mediaType.assign(p, pSpace ? pSpace : p + value.size());
    if (!pSpace)
        return QZR_FAIL;
    p = pSpace;
    while (*p == ' ')
        ++p;
    uint32_t ulPort = 0;
    // The port must be followed directly by a blank, or the parse ends.
    if (!SDPReadUnsigned(p, ulPort, &p) || *p != ' ')
        return QZR_FAIL;
    while (*p == ' ')
        ++p;
    // The transport name is skipped without being looked at.
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
    uint32_t ulPayloadType = 0;
    // Only the first payload type is used; others may follow after a blank and are ignored.
    if (!SDPReadUnsigned(p, ulPayloadType, &p) || (*p != ' ' && *p != '\0'))
        return QZR_FAIL;
    state.ulPayloadType = ulPayloadType;

    QZRESULT result = pHeader->SetPropertyULONG32("RTPPayloadType", ulPayloadType);
    // Port 0 is left out, so a missing "Port" property also covers that case.
    if (QZ_SUCCEEDED(result) && ulPort != 0)
        result = pHeader->SetPropertyULONG32("Port", ulPort);
    // For a payload type that is not static the line says no more; MIME type, clock and channels
    // are left to its rtpmap line.
    if (QZ_FAILED(result) || !SDPIsStaticPayload(ulPayloadType))
        return result;

    if (!SDPMapPayloadToEncodingName(ulPayloadType))
        return QZR_REQUEST_UPGRADE;
    // Types delivered by timestamp get no bit rate here, which leaves room for a later "b=AS:"
    // line and otherwise makes AddRuleBook choose timestamp rules. For the others the table's rate
    // is set first, so "b=AS:" no longer changes it.
    if (!SDPIsTimestampDeliverable(ulPayloadType))
        result = pHeader->SetPropertyULONG32("AvgBitRate", SDPMapPayloadToBitrate(ulPayloadType));
    if (QZ_SUCCEEDED(result) && SDPMapPayloadToMimeType(ulPayloadType))
        result = AddString(pHeader, "MimeType", SDPMapPayloadToMimeType(ulPayloadType));
    if (QZ_SUCCEEDED(result))
        result = pHeader->SetPropertyULONG32("RTPTimestampConversionFactor", SDPMapPayloadToRTPFactor(ulPayloadType));
    if (QZ_SUCCEEDED(result))
        result = pHeader->SetPropertyULONG32("QZTimestampConversionFactor", SDPMapPayloadToKDAFactor(ulPayloadType));
    if (QZ_SUCCEEDED(result))
        result = pHeader->SetPropertyULONG32("SamplesPerSecond", SDPMapPayloadToSamplesPerSecond(ulPayloadType));
    if (QZ_SUCCEEDED(result))
        result = pHeader->SetPropertyULONG32("Channels", SDPMapPayloadToChannels(ulPayloadType));
    if (QZ_SUCCEEDED(result) && ulPayloadType == 3) {
        uint32_t ulLength = 0;
        const uint8_t* pData = SDPMapPayloadToHeaderData(ulPayloadType, ulLength);
        result = AddBuffer(pHeader, "OpaqueData", pData, ulLength);
    }
    return result;
}

// Parses "modifier:number". The number is checked before the modifier, so a bad number ends the
// parse even for an unknown modifier, which with a good number would go to "SDPData".
QZRESULT SDPMediaDescParser::HandleBLine(const std::string& value, IQZValues* pHeader)
{
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        return QZR_FAIL;
    const std::string modifier = value.substr(0, colon);
    const char* pEnd = nullptr;
    uint32_t ulNumber = 0;
    if (!SDPReadUnsigned(value.c_str() + colon + 1, ulNumber, &pEnd) || *pEnd != '\0')
        return QZR_FAIL;
    if (strcasecmp(modifier.c_str(), "AS") == 0) {
        if (SdpHasNumber(pHeader, "AvgBitRate"))
            return QZR_OK;
        // "AS" counts in thousands, so 64 becomes 64000; the multiplication stops at the largest
        // value instead of wrapping round.
        return pHeader->SetPropertyULONG32("AvgBitRate", SDPSaturatingMultiply(ulNumber, 1000));
    }
    if (modifier == "RR")
        return pHeader->SetPropertyULONG32("RtcpRRRate", ulNumber);
    if (modifier == "RS")
        return pHeader->SetPropertyULONG32("RtcpRSRate", ulNumber);
    return QZR_NOT_SUPPORTED;
}

// Expects the network type "IN", then "IP4" or "IP6", then an address. Fields after the third are
// ignored, and missing ones stay empty and fail the check.
QZRESULT SDPMediaDescParser::HandleCLine(const std::string& value, IQZValues* pHeader)
{
    std::string fields[3];
    const char* p = value.c_str();
    for (std::string& field : fields) {
        while (*p == ' ')
            ++p;
        const char* pStart = p;
        while (*p && *p != ' ')
            ++p;
        field.assign(pStart, p);
    }
    const bool bIP4 = strcasecmp(fields[1].c_str(), "IP4") == 0;
    const bool bIP6 = strcasecmp(fields[1].c_str(), "IP6") == 0;
    if (strcasecmp(fields[0].c_str(), "IN") != 0 || !(bIP4 || bIP6) || fields[2].empty())
        return QZR_FAIL;

    std::string address = fields[2];
    QZRESULT result = QZR_OK;
    // Only an IP4 address has its suffix taken apart: "/127/3" gives a "MulticastTTL" of 127 and a
    // "MulticastRange" of 3. With IP6 the third field is stored whole.
    if (bIP4) {
        const size_t slash = address.find('/');
        if (slash != std::string::npos) {
            const char* pEnd = nullptr;
            uint32_t ulTTL = 0;
            if (!SDPReadUnsigned(address.c_str() + slash + 1, ulTTL, &pEnd) || (*pEnd != '\0' && *pEnd != '/'))
                return QZR_FAIL;
            result = pHeader->SetPropertyULONG32("MulticastTTL", ulTTL);
            uint32_t ulRange = 0;
            const char* pRangeEnd = nullptr;
            // The range is optional, and one that cannot be read is passed over; the TTL before it
            // must be a number or the parse ends.
            if (QZ_SUCCEEDED(result) && *pEnd == '/' && SDPReadUnsigned(pEnd + 1, ulRange, &pRangeEnd) &&
                *pRangeEnd == '\0')
                result = pHeader->SetPropertyULONG32("MulticastRange", ulRange);
            address.resize(slash);
        }
    }
    return QZ_SUCCEEDED(result) ? AddString(pHeader, "MulticastAddress", address) : result;
}

// With a bit rate, the two rules share it and their sum is exact: 64001 is split into 32001 and
// 32000. Without one, both rules ask for timestamp delivery and "AvgBitRate" is stored as 0.
QZRESULT SDPMediaDescParser::AddRuleBook(IQZValues* pHeader)
{
    uint32_t ulBitRate = 0;
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("AvgBitRate", ulBitRate))) {
        char szRuleBook[128];
        std::snprintf(szRuleBook, sizeof(szRuleBook), "marker=0,AverageBandwidth=%u;marker=1,AverageBandwidth=%u;",
                      ulBitRate - ulBitRate / 2, ulBitRate / 2);
        return AddString(pHeader, "ASMRuleBook", szRuleBook);
    }
    QZRESULT result = AddString(pHeader, "ASMRuleBook", "marker=0,timestampdelivery=1;marker=1,timestampdelivery=1;");
    return QZ_SUCCEEDED(result) ? pHeader->SetPropertyULONG32("AvgBitRate", 0) : result;
}

// Fills in what a stream header still lacks: the rule book, then the buffer values, then the
// preroll. The order counts, since the rule book step ensures an "AvgBitRate" and the last step
// reads the buffer periods set before it.
QZRESULT SDPMediaDescParser::TakeCareOfDefaults(IQZValues* pHeader)
{
    QZRESULT result = QZR_OK;
    if (!SdpHasString(pHeader, "ASMRuleBook"))
        result = AddRuleBook(pHeader);

    const bool bPre = SdpHasNumber(pHeader, "x-initpredecbufperiod");
    const bool bPost = SdpHasNumber(pHeader, "x-initpostdecbufperiod");
    // One of the four buffer attributes is enough to have the missing period and buffer size
    // filled in.
    if (QZ_SUCCEEDED(result) &&
        (bPre || bPost || SdpHasNumber(pHeader, "x-predecbufsize") || SdpHasNumber(pHeader, "x-decbyterate"))) {
        if (!bPre)
            result = pHeader->SetPropertyULONG32("x-initpredecbufperiod", 90000);
        if (QZ_SUCCEEDED(result) && !SdpHasNumber(pHeader, "x-predecbufsize")) {
            uint32_t ulRate = SdpNumberOr(pHeader, "MaxBitRate", 0);
            // "MaxBitRate" takes precedence whenever it exists, even as 0.
            if (!SdpHasNumber(pHeader, "MaxBitRate"))
                ulRate = SdpNumberOr(pHeader, "AvgBitRate", 0);
            // A rate of 64000 gives 20480 and 128000 gives 40960; higher rates and an unknown
            // rate, 0, give 51200.
            const uint32_t ulSize = ulRate == 0 ? 51200 : ulRate <= 65536 ? 20480 : ulRate <= 131072 ? 40960 : 51200;
            result = pHeader->SetPropertyULONG32("x-predecbufsize", ulSize);
        }
        // Summed in 64 bits so that two large periods do not wrap. Ninety ticks are one
        // millisecond, so 90000 and 45000 give a preroll of 1500; a sum below 90 would round to 0
        // and sets nothing.
        const uint64_t ullSum = static_cast<uint64_t>(SdpNumberOr(pHeader, "x-initpredecbufperiod", 0)) +
                                SdpNumberOr(pHeader, "x-initpostdecbufperiod", 0);
        if (QZ_SUCCEEDED(result) && !SdpHasNumber(pHeader, "Preroll") && ullSum >= 90)
            result = pHeader->SetPropertyULONG32("Preroll", static_cast<uint32_t>(ullSum / 90));
    }

    IUnknown* pClientEngine = nullptr;
    // The interface is asked for only to learn whether the context offers a client engine, so the
    // reference goes back at once.
    if (QZ_SUCCEEDED(result) && m_pContext &&
        QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZClientEngine, reinterpret_cast<void**>(&pClientEngine))) &&
        pClientEngine) {
        pClientEngine->Release();
        uint32_t ulPreroll = 0;
        // In a client, "ActualPreroll" comes first. Without it, the buffer periods decide and
        // replace an earlier "Preroll"; if there is no initial period, "Preroll" keeps its value.
        if (SdpHasNumber(pHeader, "ActualPreroll")) {
            ulPreroll = SdpNumberOr(pHeader, "ActualPreroll", 0);
        } else if (!SdpHasNumber(pHeader, "x-initpredecbufperiod")) {
            ulPreroll = SdpNumberOr(pHeader, "Preroll", 0);
        } else {
            const uint64_t ullSum = static_cast<uint64_t>(SdpNumberOr(pHeader, "x-initpredecbufperiod", 0)) +
                                    SdpNumberOr(pHeader, "x-initpostdecbufperiod", 0);
            ulPreroll = static_cast<uint32_t>(ullSum / 90);
        }
        // A result of 0 leaves the property as it was.
        if (ulPreroll != 0)
            result = pHeader->SetPropertyULONG32("Preroll", ulPreroll);
    }
    return result;
}
