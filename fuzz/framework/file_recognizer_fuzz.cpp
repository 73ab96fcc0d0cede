// The file-type recognizer over arbitrary bytes and a file name: the first byte gives the
// name's length, the name follows, the rest is the file's data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "framework/runtime/file_recognizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t nameLength = data[0] % 32;
    if (nameLength > size - 1)
        nameLength = size - 1;
    std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    size_t bodyLength = size - 1 - nameLength;
    // A block of exactly the data's length, so that a read past it is caught.
    std::unique_ptr<uint8_t[]> body(new uint8_t[bodyLength ? bodyLength : 1]);
    std::memcpy(body.get(), data + 1 + nameLength, bodyLength);
    CQZFileRecognizer::Result result = CQZFileRecognizer::Score(name.c_str(), body.get(), uint32_t(bodyLength));
    if (result.lEntry >= 0 && result.ulScore > 100)
        __builtin_trap();
    return 0;
}
