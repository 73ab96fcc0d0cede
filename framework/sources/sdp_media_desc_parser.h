// Reads a whole SDP description into property sets: one file header for the session part
// and one stream header per media description ("m=" line), in the order of the text. Besides
// the standard lines it reads typed attributes (a=<name>:integer;<n>, a=<name>:string;"<text>",
// a=<name>:buffer;"<base64>") and the attributes of RTP and 3GPP streaming; lines it does not
// turn into properties are kept as text in the header's "SDPData". Every stream header gets a
// rule book and buffer defaults. One parser serves one description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZList;

// The state carried across the lines of one description.
struct SDPParseState {
    // Set when a length or range gave a duration.
    bool bDurationSeen = false;
    // Milliseconds: the first non-zero duration found.
    uint32_t ulDuration = 0;
    // The first field of the current "m=" line ("audio", "video", ...).
    std::string mediaType;
    // The first format of the current "m=" line.
    uint32_t ulPayloadType = 0;
};

class SDPMediaDescParser {
public:
    enum FieldType { kFieldNone = 0, kFieldInteger = 1, kFieldString = 2, kFieldBuffer = 3 };

    // The version: major in the top 4 bits, minor in the next 8.
    explicit SDPMediaDescParser(uint32_t ulVersion);
    virtual ~SDPMediaDescParser();
    SDPMediaDescParser(const SDPMediaDescParser&) = delete;
    SDPMediaDescParser& operator=(const SDPMediaDescParser&) = delete;

    // Keeps the context when it answers IQZCommonClassFactory; QZR_FAIL for none.
    virtual QZRESULT Init(IUnknown* pContext);
    // The file header, then the stream headers in order, in a new array (array new) whose
    // entries carry one reference each for the caller. No array on failure.
    virtual QZRESULT Parse(IQZBuffer* pDescription, uint16_t& unNumValues, IQZValues**& ppValues);

private:
    QZRESULT fromExternalRep(const char* pText, uint32_t ulLength);
    QZRESULT HandleLine(char cType, const std::string& value, IQZValues*& pCurrent, SDPParseState& state,
                        std::string& pending, uint32_t& ulStreams);
    QZRESULT HandleALine(const std::string& value, IQZValues* pHeader, SDPParseState& state, uint32_t ulAltDepth);
    QZRESULT HandleSpecialFields(const std::string& name, const std::string& value, IQZValues* pHeader,
                                 SDPParseState& state, uint32_t ulAltDepth);
    QZRESULT HandleBLine(const std::string& value, IQZValues* pHeader);
    QZRESULT HandleCLine(const std::string& value, IQZValues* pHeader);
    QZRESULT HandleMLine(const std::string& value, IQZValues* pHeader, SDPParseState& state);
    QZRESULT HandleRangeField(const std::string& value, IQZValues* pHeader, SDPParseState& state);
    QZRESULT HandleLengthField(const std::string& value, IQZValues* pHeader, SDPParseState& state);
    QZRESULT HandleRTPMapField(const std::string& value, IQZValues* pHeader, SDPParseState& state);
    // The MIME type, rate and channels of an "<encoding>[/<clock>[/<channels>]]" mapping.
    QZRESULT getRTPMapInfo(const std::string& mapping, IQZValues* pHeader, const SDPParseState& state,
                           uint32_t ulPayloadType);
    QZRESULT HandleFMTPField(const std::string& value, IQZValues* pHeader);
    QZRESULT HandleFramesizeField(const std::string& value, IQZValues* pHeader);
    QZRESULT Handle3GPPAssetInformationField(const std::string& value, IQZValues* pHeader);
    QZRESULT HandleAltField(const std::string& value, IQZValues* pHeader, const SDPParseState& state,
                            uint32_t ulAltDepth);
    QZRESULT AddAltData(const std::string& id, IQZValues* pAltData, IQZValues* pHeader);
    QZRESULT HandleAltGroupField(const std::string& value, IQZValues* pHeader);
    QZRESULT ParseAltGroups(const std::string& key, const std::string& groups, IQZValues* pHeader);
    bool ParseAltIDList(const char*& p, std::vector<uint8_t>& ids);
    QZRESULT GetIQZValue2(IQZValues* pHeader, const char* pszName, bool bCreate, IQZValues2*& pValues);
    QZRESULT GetIQZList(IQZValues2* pValues, const char* pszName, bool bCreate, IQZList*& pList);
    QZRESULT AddString(IQZValues* pHeader, const char* pszName, const std::string& text);
    QZRESULT AddBuffer(IQZValues* pHeader, const char* pszName, const uint8_t* pData, uint32_t ulLength);
    QZRESULT AddRuleBook(IQZValues* pHeader);
    QZRESULT TakeCareOfDefaults(IQZValues* pHeader);
    QZRESULT MakeValues(IQZValues*& pValues);
    void ReleaseHeaders();

    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pCCF = nullptr;
    uint32_t m_ulVersion;
    std::vector<IQZValues*> m_streams;
    IQZValues* m_pFileHeader = nullptr;
};

// The value of an "a=" line's typed form: kind and, for a typed value, the value text
// (unescaped for strings and buffers). QZR_UNEXPECTED when a closing quote is not last.
QZRESULT SDPParseFieldValue(const std::string& rest, SDPMediaDescParser::FieldType& type, std::string& value);
