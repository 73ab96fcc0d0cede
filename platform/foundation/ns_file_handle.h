#pragma once

// A file opened for writing by descriptor. Every step reports failure by its result (and an error in
// the POSIX domain) rather than by raising.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

class NSFileHandle : public NSObject {
public:
    // Opens an existing file for writing at offset 0; none when it cannot be opened.
    static std::shared_ptr<NSFileHandle> fileHandleForWritingAtPath(const std::string& path, NSErrorPtr* error = nullptr);

    explicit NSFileHandle(int descriptor) : descriptor_(descriptor) {}
    ~NSFileHandle() override;
    NSFileHandle(const NSFileHandle&) = delete;
    NSFileHandle& operator=(const NSFileHandle&) = delete;

    std::uint64_t offsetInFile() const;
    bool seekToFileOffset(std::uint64_t offset);
    // The new offset, the file's size.
    std::uint64_t seekToEndOfFile();
    // Writes every byte at the current offset; false (and the error) when the disk refused some.
    bool writeData(const std::uint8_t* bytes, std::size_t length, NSErrorPtr* error = nullptr);
    bool writeData(const NSData& data, NSErrorPtr* error = nullptr) { return writeData(data.data(), data.size(), error); }
    // Cuts or extends the file to the offset and moves there.
    bool truncateFileAtOffset(std::uint64_t offset);
    void closeFile();

private:
    int descriptor_;
};

using NSFileHandlePtr = std::shared_ptr<NSFileHandle>;
