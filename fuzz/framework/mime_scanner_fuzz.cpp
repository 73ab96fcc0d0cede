// MIME header text over arbitrary bytes: the scanner in both modes, headers built from the
// tokens and printed, and the text as hexadecimal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/sources/mime_header.h"
#include "framework/sources/mime_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* pBytes = reinterpret_cast<const char*>(data);
    MIMEInputStream stream(pBytes, static_cast<uint32_t>(size));
    MIMEScanner scanner(stream);
    const char* const sets[] = {":", ";", ",", nullptr, "=", " \t"};
    MIMEHeader header("X-Fuzz");
    auto pValue = std::make_unique<MIMEHeaderValue>();
    // Every token consumes input or ends it, so the scan ends within a bound.
    for (size_t i = 0; i < 4 * size + 8; ++i) {
        MIMEToken token = scanner.nextToken(sets[i % 6]);
        if (token.text.size() > size)
            std::abort();
        pValue->addParameter(token.text, token.lastChar == '=' ? "v" : "");
        if (token.lastChar == -1)
            break;
    }
    header.addHeaderValue(std::move(pValue));
    header.addHeaderValue(std::string(pBytes, size));
    std::string text;
    header.asString(text);

    const std::string hex(pBytes, size);
    std::vector<uint8_t> bytes(size / 2);
    HexStringToBinary(bytes.data(), static_cast<uint32_t>(bytes.size()), hex.c_str());
    return 0;
}
