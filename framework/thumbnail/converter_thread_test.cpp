// The data-type converter on a thread of its own over the real file-format driver: a Windows
// Media file is decoded on the converter's thread and its output delivered on the scheduler's.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

#include "framework/pipeline/data_type_converter.h"
#include "framework/pipeline/data_type_converter_test_fakes.h"
#include "framework/startup/framework_components.h"
#include "tests/support/numbered_video.h"

namespace {

using namespace converter_test;

TEST(ConverterThreadTest, ARealPassRunsOnTheConvertersThreadAndDeliversOnTheSchedulers)
{
    QZInstallFrameworkComponents();
    ASSERT_FALSE(numberedWmvPath().empty());
    SchedulerThread engine;
    Trace trace;
    auto* output = QZHeld(new TraceOutput(trace));
    auto* response = QZHeld(new TraceResponse(trace));
    auto* converter = QZHeld(new CDataTypeConverter);
    converter->SetClientContext(engine.Context());

    std::atomic<bool> deliveredHere{false};
    const std::thread::id test = std::this_thread::get_id();
    output->m_onEvent = [&](const std::string& line) {
        if (std::this_thread::get_id() == test)
            deliveredHere = true;
        // The first picture is enough: the pass is stopped from inside its delivery.
        if (line.rfind("packet", 0) == 0)
            converter->Stop();
    };
    IQZValues* options = pipeline_test::NewValues(engine.Context());
    for (const auto& [name, value] : {std::pair{"DecodeVideo", 1u}, std::pair{"BlockFilter", 1u},
                                      std::pair{"ProcessTimeUnits", 100u}, std::pair{"DecodeSource", 1u},
                                      std::pair{"ColorConvert", 5u}, std::pair{"UseFileRecognition", 0u}})
        options->SetPropertyULONG32(name, value);
    ASSERT_EQ(converter->Open(nullptr, 0, nullptr, 0, nullptr, options, response, output), QZR_OK);
    options->Release();
    ASSERT_EQ(converter->Drive(numberedWmvPath().c_str(), nullptr), QZR_OK);
    ASSERT_TRUE(trace.WaitFor("terminate " + Hex(QZR_CLOSED)));
    EXPECT_EQ(converter->Close(), QZR_OK);

    EXPECT_FALSE(deliveredHere.load());
    EXPECT_EQ(trace.Count("packet 46"), 1u);
    EXPECT_EQ(trace.Count("term " + Hex(QZR_CLOSED)), 1u);
    EXPECT_EQ(trace.Count("term 00000000"), 0u);
    EXPECT_EQ(converter->Release(), 0u);
    output->Release();
    response->Release();
}

}  // namespace
