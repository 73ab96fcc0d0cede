// Helpers of the local file system, metafile and file source tests: a temporary folder with
// files made by the test, requests on a platform context, and a file response that records
// what a file object answers. Header-only.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_request_interfaces.h"

namespace sources_test {

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirovo-sources-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string PathOf(const std::string& name) const { return m_path + "/" + name; }
    // Writes the bytes into the named file and answers its path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_path;
};

// count bytes of a repeating pattern, so that offsets can be checked by content.
inline std::string PatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// A request with the URL, one reference for the caller.
inline IQZRequest* MakeRequest(IUnknown* pContext, const std::string& url)
{
    IQZRequest* request = nullptr;
    CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&request), pContext);
    if (request)
        request->SetURL(url.c_str());
    return request;
}

// Records every answer of a file object; onRead runs inside ReadDone (to read on, say).
class RecordingFileResponse final : public IQZFileResponse, public IQZFileStatResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileResponse), QZ_QI_ENTRY(IQZFileResponse),
                                      QZ_QI_ENTRY(IQZFileStatResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT InitDone(QZRESULT status) override
    {
        inits.push_back(status);
        return QZR_OK;
    }
    QZRESULT CloseDone(QZRESULT) override
    {
        ++closes;
        return QZR_OK;
    }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        reads.push_back(status);
        readSizes.push_back(pBuffer ? pBuffer->GetSize() : 0);
        if (pBuffer)
            data.append(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        hadBuffer.push_back(pBuffer != nullptr);
        if (onRead)
            onRead(status);
        return QZR_OK;
    }
    QZRESULT WriteDone(QZRESULT status) override
    {
        writes.push_back(status);
        return QZR_OK;
    }
    QZRESULT SeekDone(QZRESULT status) override
    {
        seeks.push_back(status);
        return QZR_OK;
    }
    QZRESULT StatDone(QZRESULT status, uint64_t ullSize, uint32_t, uint32_t, uint32_t, uint32_t ulMode) override
    {
        stats.push_back(status);
        size = ullSize;
        mode = ulMode;
        return QZR_OK;
    }

    std::vector<QZRESULT> inits, reads, writes, seeks, stats;
    std::vector<uint32_t> readSizes;
    std::vector<bool> hadBuffer;
    std::string data;
    int closes = 0;
    uint64_t size = 0;
    uint32_t mode = 0;
    std::function<void(QZRESULT)> onRead;
};

}  // namespace sources_test
