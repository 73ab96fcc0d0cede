// Format-line parameters to header properties.
#include "framework/sources/fmtp_parser.h"

#include <cstring>
#include <string>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/char_stack.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/sources/sdp_numbers.h"

namespace {

bool IsFmtpSpace(char c) { return c == ' ' || c == '\t'; }

const char* SkipFmtpSpaces(const char* p)
{
    while (IsFmtpSpace(*p))
        ++p;
    return p;
}

bool EndsFmtpName(char c) { return !c || IsFmtpSpace(c) || c == ';' || c == '='; }
bool EndsFmtpValue(char c) { return !c || IsFmtpSpace(c) || c == ';'; }

} // namespace

bool SDPFormatValueIsInteger(const char* pszValue, uint32_t& ulValue)
{
    if (pszValue[0] == '0' && pszValue[1] != '\0')
        return false;
    return SDPWholeUnsigned(pszValue, ulValue);
}

CQZFMTPParser::CQZFMTPParser(IUnknown* pContext)
{
    if (pContext)
        pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pCCF));
}

CQZFMTPParser::~CQZFMTPParser() { QZReleaseAndNull(m_pCCF); }

QZRESULT CQZFMTPParser::AddParam(const char* pszName, const char* pszValue, bool bHasValue, IQZValues* pHeader)
{
    const std::string name = std::string("FMTP") + pszName;
    uint32_t ulValue = 1;
    if (!bHasValue || SDPFormatValueIsInteger(pszValue, ulValue))
        return pHeader->SetPropertyULONG32(name.c_str(), ulValue);
    return SetCStringPropertyCCF(pHeader, name.c_str(), pszValue, m_pCCF);
}

QZRESULT CQZFMTPParser::CollectToken(const char*& p, bool (*pfEnds)(char), std::string& token)
{
    CQZCharStack collected(m_pCCF);
    for (; !pfEnds(*p); ++p) {
        const QZRESULT result = collected.AddChar(*p);
        if (QZ_FAILED(result))
            return result;
    }
    IQZBuffer* pToken = nullptr;
    const QZRESULT result = collected.Finish(pToken);
    if (QZ_FAILED(result))
        return result;
    token = BufferText(pToken);
    pToken->Release();
    return QZR_OK;
}

QZRESULT CQZFMTPParser::Parse(const char* pszParameters, IQZValues* pHeader)
{
    if (!m_pCCF)
        return QZR_UNEXPECTED;
    if (!pszParameters || !pHeader)
        return QZR_POINTER;
    const char* p = pszParameters;
    while (*p) {
        p = SkipFmtpSpaces(p);
        std::string name;
        QZRESULT result = CollectToken(p, EndsFmtpName, name);
        if (QZ_FAILED(result))
            return result;
        p = SkipFmtpSpaces(p);
        bool bHasValue = false;
        std::string value;
        if (*p == '=') {
            bHasValue = true;
            p = SkipFmtpSpaces(p + 1);
            result = CollectToken(p, EndsFmtpValue, value);
            if (QZ_FAILED(result))
                return result;
        }
        // Whatever else stands before the next ";" belongs to no parameter.
        while (*p && *p != ';')
            ++p;
        if (*p == ';')
            ++p;
        if (name.empty())
            continue;
        result = AddParam(name.c_str(), value.c_str(), bHasValue, pHeader);
        if (QZ_FAILED(result))
            return result;
    }
    return QZR_OK;
}
