// A log writer for tests: installed while it lives, it keeps every framework log line with
// its level, category and formatted text, and the source file each line was set to.
// Header-only.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

struct LogLine {
    uint32_t level;
    uint32_t category;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

class RecordingLogWriter final : public IQZTInternalLogWriter, public IQZTLogSystemContext {
public:
    virtual ~RecordingLogWriter() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTInternalLogWriter), QZ_QI_ENTRY(IQZTInternalLogWriter),
                                      QZ_QI_ENTRY(IQZTLogSystemContext)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SetFileAndLine(const char* pszFile, int32_t) override
    {
        m_pendingFile = pszFile ? pszFile : "";
        return QZR_OK;
    }
    QZRESULT GetLogWriter(IUnknown** ppWriter) override
    {
        AddRef();
        *ppWriter = static_cast<IQZTInternalLogWriter*>(this);
        return QZR_OK;
    }
    bool IsEnabled() override { return true; }
    QZRESULT LogMessage(const char*, uint32_t ulLevel, uint32_t ulCategory, int32_t, const char* pszFormat,
                        va_list args) override
    {
        char text[512];
        std::vsnprintf(text, sizeof text, pszFormat, args);
        lines.push_back({ulLevel, ulCategory, text});
        files.push_back(m_pendingFile);
        m_pendingFile.clear();
        return QZR_OK;
    }
    // The source file of the first line containing the text ("" for none or no file).
    std::string FileOf(const std::string& text) const
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].text.find(text) != std::string::npos)
                return files[i];
        }
        return "";
    }
    // The texts of the lines containing the text.
    std::vector<std::string> Containing(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const LogLine& line : lines) {
            if (line.text.find(text) != std::string::npos)
                found.push_back(line.text);
        }
        return found;
    }

    std::vector<LogLine> lines;
    // Beside each line, the source file it was set to ("" when none was).
    std::vector<std::string> files;

private:
    std::string m_pendingFile;
};

// Installs a recording writer for the life of the scope.
class ScopedLogCapture {
public:
    ScopedLogCapture() : writer(new RecordingLogWriter)
    {
        writer->AddRef();
        QZInstallLogWriter(writer);
        QZInstallLogSystemContext(writer);
    }
    ~ScopedLogCapture()
    {
        QZInstallLogSystemContext(nullptr);
        QZInstallLogWriter(nullptr);
        writer->Release();
    }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    RecordingLogWriter* writer;
};

} // namespace engine_test
