// An IQZErrorMessages that keeps the lines reported to it ("severity/user code: text"), or only
// counts those of one severity when told to drop them. Header-only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_ref_count.h"

namespace audio_test {

class RecordingErrorMessages final : public IQZErrorMessages {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZErrorMessages), QZ_QI_ENTRY(IQZErrorMessages)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~RecordingErrorMessages() = default;

    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                    const char*) override
    {
        if (unSeverity == droppedSeverity) {
            ++dropped;
            return QZR_OK;
        }
        lines.push_back(std::to_string(unSeverity) + "/" + std::to_string(ulUserCode) + ": " +
                        (pszUserString ? pszUserString : "0x" + Hex(ulCode)));
        return QZR_OK;
    }
    IQZBuffer* GetErrorText(QZRESULT) override { return nullptr; }

    // Lines that begin with the text (after the severity and user code).
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& line : lines)
            if (line.find(": " + prefix) != std::string::npos)
                ++n;
        return n;
    }

    std::vector<std::string> lines;
    int droppedSeverity = -1;
    uint64_t dropped = 0;

private:
    static std::string Hex(QZRESULT code)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", unsigned(code));
        return text;
    }
};

} // namespace audio_test
