#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Device/KZXMLParser.h"

namespace {

// Reads every field of every entry, so that each one handed over is touched.
class DriveAnswerReader : public KZXMLParserDelegate {
public:
    void parsingFinished(const KZXMLEntries& results, const std::string&, long) override {
        for (std::size_t i = 0; i < results.size(); ++i) {
            const KZXMLEntries::Entry entry = results[i];
            for (std::size_t f = 0; f < entry.fieldCount(); ++f) bytes += entry.nameAt(f).size() + entry.textAt(f).size();
            bytes += entry.text("d:href").size() + entry.text("path").size();
        }
    }
    void parsingFailed(const NSErrorPtr&) override {}
    std::size_t bytes = 0;
};

}  // namespace

// The storage drive's answers: WebDAV multistatus listings, XML-API listings and its status answer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const NSData body(data, data + size);
    auto reader = std::make_shared<DriveAnswerReader>();
    for (const char* key : {"d:response", "entry", "errmsg"}) KZXMLParser(reader).parseData(body, key, "/");
    return 0;
}
