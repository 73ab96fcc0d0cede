#pragma once

#include <optional>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

// Reads a whole file; null (and a POSIX error) when it cannot be read.
std::optional<NSData> readFileContents(const std::string& path, NSErrorPtr* error = nullptr);
// The process's file-creation mask, read without changing it (077 when it cannot be read).
unsigned processUmask();
// Writes a whole file through a temporary file in the same folder renamed over the target,
// so readers never see a partial file. Its mode is what the umask leaves of 0666, as for any new file.
bool writeFileContentsAtomically(const std::string& path, const NSData& data, NSErrorPtr* error = nullptr);
// The same with the file's permission bits (the temporary file has them from its creation on).
bool writeFileContentsAtomicallyWithMode(const std::string& path, const NSData& data, unsigned mode,
                                         NSErrorPtr* error = nullptr);
// Removes the temporary files that atomic writes of this path left when the process was killed
// between the temporary's creation and its rename; the file itself and every other name stay.
// Only for a path no other writer is writing now.
void removeLeftoverAtomicWriteTemporaries(const std::string& path);
