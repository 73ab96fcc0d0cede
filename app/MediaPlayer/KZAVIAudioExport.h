#pragma once

#include <string>

#include "app/MediaPlayer/KZGPACContext.h"

// Writes the chunks of the AVI file's first audio stream, unchanged and in order, to the destination (made
// anew), in pieces the size of the largest chunk, setting the context's progress to the bytes written over the
// total after each piece and calling its progress callback (never when the total is 0). Returns 0, or 1 with
// the code in the context's statusCode: -12 when the source does not open as AVI, the app's own codes for a
// file without audio and for read and write failures. The context is required.
int KZAVIExportRawAudio(const std::string& sourcePath, const std::string& destinationPath,
                        KZGPACExportContext* context);
