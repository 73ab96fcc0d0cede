// The HTTP file object's error reports: the failures of an open or a download told to the
// context's error messages (severity 3, user code 0), with the URL in the text and its
// password left out. Outside server mode only the lost connection is told.
#include <string>

#include "framework/runtime/qz_url.h"
#include "framework/sources/httpfsys/http_file_object.h"
#include "framework/sources/httpfsys/http_results.h"

std::string CHTTPFileObject::ReportedURL() const
{
    return static_cast<const char*>(QZURLUtil::RemovePassword(m_filename.c_str()));
}

void CHTTPFileObject::ReportError(QZRESULT code, const std::string& text, bool bServerModeOnly)
{
    if ((bServerModeOnly && !m_bServerMode) || !m_pErrorMessages || m_filename.empty())
        return;
    m_pErrorMessages->Report(3, code, 0, text.c_str(), nullptr);
}

void CHTTPFileObject::ReportConnectionFailure()
{
    ReportError(QZR_FAIL, "HTTPFSys: Failed to connect to the server at the following URL: " + ReportedURL() + ".",
                true);
}

void CHTTPFileObject::ReportConnectionTimeout()
{
    ReportError(QZR_NET_CONNECT,
                "HTTPFSys: Failed to retrieve the following URL because the web server could not be contacted within " +
                    std::to_string(m_ulConnectionTimeout / 1000) + " seconds: " + ReportedURL() + ".",
                true);
}

void CHTTPFileObject::ReportServerDisconnected()
{
    ReportError(QZR_SERVER_DISCONNECTED, "HTTPFSys: Connection to the server at " + ReportedURL() + " is lost.", false);
}

void CHTTPFileObject::ReportLostConnection()
{
    if (m_bLossReported)
        return;
    m_bLossReported = true;
    ReportServerDisconnected();
}

void CHTTPFileObject::ReportDocumentMissing()
{
    ReportError(QZR_DOC_MISSING,
                "HTTPFSys: Web server reported 'File Not Found' for the following URL: " + ReportedURL() + ".", true);
}

void CHTTPFileObject::ReportGeneralFailure()
{
    ReportError(QZR_FAIL,
                "HTTPFSys: An error occurred while attempting to retrieve the following URL: " + ReportedURL() + ".",
                true);
}

void CHTTPFileObject::ReportRangeMismatch()
{
    ReportError(QZR_UNEXPECTED_MSG,
                "HTTPFSys: The web server answered a range request for the following URL with other bytes: " +
                    ReportedURL() + ".",
                false);
}
