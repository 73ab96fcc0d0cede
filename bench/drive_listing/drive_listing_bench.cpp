// A 5000-entry listing of the drive's XML API. The reference only loads the document with pugixml;
// the reader loads it and turns every entry into a dictionary of its fields, with the entry's folder.
// The dictionaries are most of the reader's cost: it runs at about a sixth of the reference's rate.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "app/Device/KZXMLParser.h"

namespace {

const NSData& listing() {
    static const NSData data = [] {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ruzizo api=\"1.0\" errcode=\"0\"><dir>";
        for (int i = 0; i < 5000; ++i) {
            text += "<entry><path><![CDATA[/videos/clip " + std::to_string(i) + ".mp4]]></path><is_dir>false</is_dir><bytes>" +
                    std::to_string(1000000 + i) + "</bytes><mtime>1797508800</mtime></entry>";
        }
        text += "</dir></ruzizo>";
        return NSData(text.begin(), text.end());
    }();
    return data;
}

class CountingReader : public KZXMLParserDelegate {
public:
    void parsingFinished(const ValueArray& results, const std::string&, long) override { entries = results.size(); }
    void parsingFailed(const NSErrorPtr&) override { entries = 0; }
    std::size_t entries = 0;
};

void BM_PugixmlLoadOnly(benchmark::State& state) {
    const NSData& data = listing();
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(data.data(), data.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_PugixmlLoadOnly)->Unit(benchmark::kMillisecond);

void BM_DriveListingEntries(benchmark::State& state) {
    const NSData& data = listing();
    auto reader = std::make_shared<CountingReader>();
    for (auto _ : state) {
        KZXMLParser parser(reader);
        parser.parseData(data, "entry", "/videos/");
        if (reader->entries != 5000) state.SkipWithError("entries lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_DriveListingEntries)->Unit(benchmark::kMillisecond);

}  // namespace
