// The two builds of the Vistrel decoder as the codec wrappers bind them: the class-based build
// (TW30 streams) and the procedural build (TW40 streams). Each is a process-wide table of the
// five entry points; a build whose table is not filled binds nothing.
#pragma once

#include "framework/codecs/video/entry/vistrel_entry.h"

enum class VistrelBuild { kClass, kProcedural };

// The build's table, or null while it is not filled.
const VistrelDecoderEntryPoints* VistrelDecoderBuild(VistrelBuild build);
// Fills (or, with null, empties) a build's table; answers the table it replaces.
const VistrelDecoderEntryPoints* SetVistrelDecoderBuild(VistrelBuild build, const VistrelDecoderEntryPoints* entries);
