/*
 * Builds one message and sends it to up to two places: a file, which gets it unchanged, and the
 * error reporting object, which gets it with adjusted line ends. The file is written first and its
 * failures are ignored, so neither output depends on the other. Interfaces are queried from the
 * reporting object for each call and released again.
 */
#include "framework/runtime/multi_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_string.h"

namespace {

// Counts the terminating zero, so a message holds at most 1023 characters.
constexpr size_t kMessageCapacity = 1024;
constexpr uint8_t kReportSeverity = 7;

// True when a "%" starts a conversion; "%%" pairs are skipped.
bool HasConversion(const char* pszFormat)
{
    // Stepping by 2 stays inside the text because p[1] was a "%". A lone "%" at the very end
    // counts as a conversion, as the terminating zero follows it.
    for (const char* p = std::strchr(pszFormat, '%'); p; p = std::strchr(p + 2, '%')) {
        if (p[1] != '%')
            return true;
    }
    return false;
}

std::string BuildMessage(const char* pszFormat, va_list args)
{
    std::string message = pszFormat;
    // Without a conversion args is not touched, and "%%" keeps both characters.
    if (HasConversion(pszFormat)) {
        CQZString strMessage;
        strMessage.FormatV(pszFormat, args);
        message.assign(strMessage, static_cast<size_t>(strMessage.GetLength()));
    }
    if (message.size() > kMessageCapacity - 1)
        message.resize(kMessageCapacity - 1);
    return message;
}

// A single line loses its line feed; otherwise the final line feed goes and every other one
// not preceded by a carriage return gets one.
std::string ReportLineEnds(std::string message)
{
    const size_t firstFeed = message.find('\n');
    if (firstFeed == std::string::npos)
        return message;
    if (firstFeed == message.size() - 1) {
        message.pop_back();
        return message;
    }
    if (message.back() == '\n')
        message.pop_back();
    std::string result;
    for (size_t i = 0; i < message.size(); ++i) {
        // An existing pair is left alone: "a\r\nb\nc" becomes "a\r\nb\r\nc".
        if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r'))
            result += '\r';
        result += message[i];
    }
    // The added carriage returns can push a message that was already cut over the limit again.
    if (result.size() > kMessageCapacity - 1)
        result.resize(kMessageCapacity - 1);
    return result;
}

bool ReportAllowed(IUnknown* pErrorReporting, const char* pszPrefName)
{
    if (!pszPrefName)
        return true;
    void* pPrefs = nullptr;
    // The preferences come from the reporting object itself. One that offers none gets no report
    // when a preference name is given.
    if (QZ_FAILED(pErrorReporting->QueryInterface(IID_IQZPreferences, &pPrefs)) || !pPrefs)
        return false;
    bool bAllowed = false;
    const QZRESULT res = ReadPrefBOOL(static_cast<IQZPreferences*>(pPrefs), pszPrefName, bAllowed);
    static_cast<IQZPreferences*>(pPrefs)->Release();
    // A preference that cannot be read counts as not set.
    return QZ_SUCCEEDED(res) && bAllowed;
}

}  // namespace

void MultiLog(bool bToFile, bool, bool bReport, const char* pszFilePath, IUnknown* pErrorReporting,
              uint32_t ulUserCode, const char* pszPrefName, const char* pszFormat, va_list args)
{
    if ((!bToFile && !bReport) || !pszFormat)
        return;
    const std::string message = BuildMessage(pszFormat, args);
    if (bToFile && pszFilePath) {
        // Opened and closed for each message, so no file handle is kept between calls; append mode
        // creates a missing file.
        if (FILE* pFile = std::fopen(pszFilePath, "a")) {
            std::fwrite(message.data(), 1, message.size(), pFile);
            std::fflush(pFile);
            std::fclose(pFile);
        }
    }
    // The null check has to come before ReportAllowed, which calls through the pointer.
    if (!bReport || !pErrorReporting || !ReportAllowed(pErrorReporting, pszPrefName))
        return;
    void* pErrors = nullptr;
    if (QZ_FAILED(pErrorReporting->QueryInterface(IID_IQZErrorMessages, &pErrors)) || !pErrors)
        return;
    const std::string report = ReportLineEnds(message);
    static_cast<IQZErrorMessages*>(pErrors)->Report(kReportSeverity, QZR_OK, ulUserCode, report.c_str(), nullptr);
    static_cast<IQZErrorMessages*>(pErrors)->Release();
}
