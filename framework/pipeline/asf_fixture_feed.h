// A media fixture read by the ASF reader and fed into a chain's entry by the format feeder:
// the file's bytes behind a test file object, the reader with a context of its own, and a
// run that pumps the file's answers and then whatever the test runs between packets.
#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "framework/formats/asf/asf_reader_test_fakes.h"
#include "tests/support/pipeline/format_feeder.h"

namespace pipeline_test {

class AsfFixtureFeed {
public:
    AsfFixtureFeed(const std::string& path, IQZSourceInput* pEntry)
    {
        std::ifstream in(path, std::ios::binary);
        m_pFile = new AsfReaderTestFile(
            AsfByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        m_pFile->AddRef();
        m_pRequest->AddRef();
        m_pRequest->SetURL(("file://" + path).c_str());
        IUnknown* pUnknown = nullptr;
        CASFFileFormatFile::QZCreateFFInstance(&pUnknown);
        m_pReader = static_cast<CASFFileFormatFile*>(static_cast<IQZPlugin*>(pUnknown));
        m_pReader->InitPlugin(m_pContext->Get());
        m_pFeeder = new FormatFeeder(m_pReader, pEntry);
        m_pFeeder->AddRef();
    }
    ~AsfFixtureFeed()
    {
        m_pReader->Close();
        m_pFeeder->Release();
        static_cast<IQZPlugin*>(m_pReader)->Release();
        m_pRequest->Release();
        m_pFile->Release();
        m_pContext->Release();
    }
    AsfFixtureFeed(const AsfFixtureFeed&) = delete;
    AsfFixtureFeed& operator=(const AsfFixtureFeed&) = delete;

    FormatFeeder& Feeder() { return *m_pFeeder; }
    QZRESULT Run(const std::function<void()>& between = [] {})
    {
        return m_pFeeder->Run(m_pRequest, m_pFile, [this] { m_pFile->Pump(); }, between);
    }

private:
    AsfReaderTestContext* m_pContext = new AsfReaderTestContext;
    AsfReaderTestFile* m_pFile = nullptr;
    CQZRequest* m_pRequest = new CQZRequest;
    CASFFileFormatFile* m_pReader = nullptr;
    FormatFeeder* m_pFeeder = nullptr;
};

}  // namespace pipeline_test
