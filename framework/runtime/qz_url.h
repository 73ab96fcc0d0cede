// The framework's URL object: a URL text parsed, classified by a protocol table, repaired
// (file URLs, a "$" start time) and published as two property sets, the properties (scheme,
// host, port, resource, paths ...) and the options (the name=value pairs of the query).
#pragma once

#include <cstdint>

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"
#include "framework/runtime/url_rep.h"

// Protocol numbers published as "protocol".
enum : uint16_t {
    QZ_PROTOCOL_NONE = 0,
    QZ_PROTOCOL_HTTP = 1,
    QZ_PROTOCOL_QJM = 2,
    QZ_PROTOCOL_RTSP = 3,
    QZ_PROTOCOL_FILE = 4,
    QZ_PROTOCOL_SDP = 7,
    QZ_PROTOCOL_PROD = 8,
    QZ_PROTOCOL_MMS = 9,
};

class CQZURL {
public:
    // The context is asked for IQZCommonClassFactory; a null context leaves none.
    CQZURL(const char* pszURL, IUnknown* pContext);
    CQZURL(const CQZURL& other);
    ~CQZURL();
    CQZURL& operator=(const CQZURL&) = delete;

    // The result of construction; QZR_OK after a successful parse.
    QZRESULT GetLastError() const { return m_result; }
    const CQZString& GetPassedURL() const { return m_passedURL; }
    const QZURLRep& GetURLRep() const { return m_rep; }
    uint16_t GetProtocol() const { return m_usProtocol; }
    uint16_t GetDefaultPort() const { return m_usDefaultPort; }

    // The sets with one more reference for the caller, or null.
    IQZValues* GetProperties();
    IQZValues* GetOptions();

    // True for qjm, the RTSP family and the stream description scheme.
    bool IsNetworkProtocol() const;
    // A new array (delete[]) or null; bBuilt is 1 when made from this URL.
    char* GetAltURL(int32_t& bBuilt);
    QZRESULT AddOption(const char* pszName, uint32_t ulValue);

    static QZRESULT GeneratePrefixRootFragment(const char* pszURL, CQZString& prefix, CQZString& root,
                                               char** ppszFragment, IUnknown* pContext);

private:
    void ConstructURL();
    void ParseBody();
    QZRESULT SetText(const char* pszName, const char* pszValue);

    QZRESULT m_result = QZR_OK;
    CQZString m_passedURL;
    bool m_bHasText = false;
    QZURLRep m_rep;
    uint16_t m_usProtocol = QZ_PROTOCOL_FILE;
    uint16_t m_usDefaultPort = 0;
    IQZValues* m_pProperties = nullptr;
    IQZValues* m_pOptions = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
};

namespace QZURLUtil {

struct ProtocolInfo {
    uint32_t ulTableId;
    uint16_t usDefaultPort;
};

// Table id and default port of a scheme (case-insensitive); 0 and 0 when unknown.
ProtocolInfo GetProtocolInfo(const char* pszScheme);
// Protocol number of a table id.
uint16_t ProtocolFromTableId(uint32_t ulTableId);
// Turns the first "$" followed by a non-zero time into a "start" option.
void DoDollarFixup(CQZString& url);
// Moves a named host into the path of a file URL and escapes its path anew.
void DoFileURLFixup(QZURLRep& rep);
QZRESULT GetOptions(IUnknown* pObject, const QZURLRep& rep, IQZValues*& pOptions);
QZRESULT ParseOptions(const CQZString& query, IQZCommonClassFactory* pFactory, IQZValues*& pOptions);
// The URL text with the password of its user info removed (the user name stays), for
// statistics, the registry and log lines.
CQZString RemovePassword(const char* pszURL);

} // namespace QZURLUtil

// Days, hours, minutes and seconds ("[[[d:]h:]m:]s[.t]") in tenths of a second; 0 for text
// it rejects.
uint32_t TimeParse(const char* pszTime);
