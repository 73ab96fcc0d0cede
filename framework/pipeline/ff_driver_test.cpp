// The file-format driver over the real host context: the set-up states with file recognition
// instead of a format, the source texts, and the drive's refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "framework/pipeline/ff_driver.h"
#include "framework/pipeline/mini_context.h"
#include "framework/pipeline/pipeline_test_fakes.h"

namespace {

using pipeline_test::NumberOf;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TextOf;

// A small file under a per-process name, removed at the end.
struct TempFile {
    explicit TempFile(const std::string& name)
        : path("/tmp/ff_driver_test_" + std::to_string(getpid()) + "_" + name)
    {
        std::ofstream(path) << "not a media file";
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

struct Driven {
    Driven()
    {
        pDriver->AddRef();
        pSink->AddRef();
    }
    ~Driven()
    {
        pDriver->Close(1);
        pDriver->Release();
        pSink->Release();
        QZReleaseAndNull(pOptions);
    }
    // Options made through the driver's own context.
    IQZValues* Options()
    {
        if (!pOptions) {
            pDriver->InitContext(0, nullptr, nullptr, 0, 0, nullptr);
            IUnknown* pContext = nullptr;
            pDriver->GetContext(pContext);
            pOptions = pipeline_test::NewValues(pContext);
            pContext->Release();
        }
        return pOptions;
    }
    FFDriver* pDriver = new FFDriver;
    RecordingSink* pSink = new RecordingSink;
    IQZValues* pOptions = nullptr;
};

TEST(FFDriverTest, FileRecognitionWithoutAFormatPassesStubHeadersAndEndsTheStream)
{
    TempFile file("stub.bin");
    Driven d;
    d.Options()->SetPropertyULONG32("UseFileRecognition", 1);
    d.Options()->SetPropertyULONG32("Quiet", 1);
    ASSERT_EQ(d.pDriver->Init(nullptr, nullptr, nullptr, d.pOptions, d.pSink, nullptr, nullptr, nullptr), QZR_OK);

    EXPECT_EQ(d.pDriver->Drive(file.path.c_str(), nullptr), QZR_OK);
    EXPECT_EQ(d.pDriver->GetDriveState(), 34);
    ASSERT_EQ(d.pSink->Count(SinkEvent::FileHeader), 1u);
    EXPECT_EQ(NumberOf(d.pSink->Of(SinkEvent::FileHeader)[0]->header, "StreamCount"), 1u);
    ASSERT_EQ(d.pSink->Count(SinkEvent::StreamHeader), 1u);
    EXPECT_EQ(TextOf(d.pSink->Of(SinkEvent::StreamHeader)[0]->header, "MimeType"), "application/X-QZ-EMPTY-STREAM");
    EXPECT_EQ(d.pSink->Count(SinkEvent::Packet), 0u);
    EXPECT_EQ(d.pSink->Count(SinkEvent::StreamDone), 1u);
    ASSERT_EQ(d.pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(d.pSink->m_events.back().kind, SinkEvent::Termination);
    EXPECT_EQ(TextOf(d.pOptions, "SourceURL"), file.path);
}

}  // namespace
