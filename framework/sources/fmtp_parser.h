// Splits the parameter list of an SDP format line ("a=fmtp:<type> name=value;name;...") into
// header properties named "FMTP" followed by the parameter's name.
#pragma once

#include <string>

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class CQZFMTPParser {
public:
    // Asks the context for its class factory.
    explicit CQZFMTPParser(IUnknown* pContext);
    ~CQZFMTPParser();
    CQZFMTPParser(const CQZFMTPParser&) = delete;
    CQZFMTPParser& operator=(const CQZFMTPParser&) = delete;

    // A value of decimal digits becomes an integer (unless it has a leading zero, as
    // hexadecimal configurations do), any other value a C string, a name alone the integer 1.
    // QZR_UNEXPECTED without a class factory; else the first failing property set.
    QZRESULT Parse(const char* pszParameters, IQZValues* pHeader);

private:
    // Collects the characters from p up to the first for which pfEnds answers true (p is left
    // there) into a buffer made through the class factory.
    QZRESULT CollectToken(const char*& p, bool (*pfEnds)(char), std::string& token);
    QZRESULT AddParam(const char* pszName, const char* pszValue, bool bHasValue, IQZValues* pHeader);

    IQZCommonClassFactory* m_pCCF = nullptr;
};

// Whether a format parameter's value is stored as an integer: decimal digits fitting 32 bits,
// without a leading zero unless it is the single digit 0.
bool SDPFormatValueIsInteger(const char* pszValue, uint32_t& ulValue);
