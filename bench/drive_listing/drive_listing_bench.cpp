// 5000-entry listings of the drive, in its XML API and as a WebDAV PROPFIND multistatus. The reference
// only loads each document with pugixml; the reader loads it and turns every entry into a record of
// its fields, with the entry's folder.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "app/Device/KZXMLParser.h"

namespace {

NSData bytesOf(const std::string& text) { return NSData(text.begin(), text.end()); }

const NSData& xmlAPIListing() {
    static const NSData data = [] {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ruzizo api=\"1.0\" errcode=\"0\"><dir>";
        for (int i = 0; i < 5000; ++i) {
            text += "<entry><path><![CDATA[/videos/clip " + std::to_string(i) + ".mp4]]></path><is_dir>false</is_dir><bytes>" +
                    std::to_string(1000000 + i) + "</bytes><mtime>1797508800</mtime></entry>";
        }
        return bytesOf(text + "</dir></ruzizo>");
    }();
    return data;
}

const NSData& propfindListing() {
    static const NSData data = [] {
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
        for (int i = 0; i < 5000; ++i) {
            text += "<D:response><D:href>/videos/clip%20" + std::to_string(i) +
                    ".mp4</D:href><D:propstat><D:prop><D:getcontenttype>video/mp4</D:getcontenttype><D:getcontentlength>" +
                    std::to_string(1000000 + i) +
                    "</D:getcontentlength><D:getlastmodified>Thu, 17 Dec 2026 12:00:00 GMT</D:getlastmodified></D:prop>"
                    "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
        }
        return bytesOf(text + "</D:multistatus>");
    }();
    return data;
}

struct Listing {
    const NSData& (*document)();
    const char* key;
};
const Listing kListings[] = {{xmlAPIListing, "entry"}, {propfindListing, "d:response"}};

class CountingReader : public KZXMLParserDelegate {
public:
    void parsingFinished(const KZXMLEntries& results, const std::string&, long) override { entries = results.size(); }
    void parsingFailed(const NSErrorPtr&) override { entries = 0; }
    std::size_t entries = 0;
};

// Argument 0: the XML API listing, 1: the PROPFIND multistatus.
void BM_PugixmlLoadOnly(benchmark::State& state) {
    const NSData& data = kListings[state.range(0)].document();
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(data.data(), data.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_PugixmlLoadOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DriveListingEntries(benchmark::State& state) {
    const Listing& listing = kListings[state.range(0)];
    const NSData& data = listing.document();
    auto reader = std::make_shared<CountingReader>();
    for (auto _ : state) {
        KZXMLParser parser(reader);
        parser.parseData(data, listing.key, "/videos/");
        if (reader->entries != 5000) state.SkipWithError("entries lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_DriveListingEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
