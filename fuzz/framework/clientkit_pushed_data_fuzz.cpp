// Pushed data and URLs of the client kit: the HTML check of a data stream's first bytes and
// the percent-decoding of URLs found in track properties.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/clientkit/client_buffer.h"
#include "framework/clientkit/html_file_validator.h"
#include "framework/clientkit/unescape_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* buffer = new CQZClientBuffer;
    buffer->AddRef();
    if (size)
        buffer->Set(data, static_cast<uint32_t>(size));
    CQZHTMLFileValidator::IsHTMLBuffer(buffer);
    buffer->Release();

    std::vector<char> text(data, data + size);
    text.push_back('\0');
    UnescapeURLInPlace(text.data());
    return 0;
}
