/*
 * Parses arbitrary bytes as a strings file, embedded NULs included, ignoring the result.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/strings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    parseStringsFile(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
