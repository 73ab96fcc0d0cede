/*
 * Holds one atomic table pointer per decoder build, each starting at its own built-in table, and
 * sends both reading and swapping through one selector, so a swap hands back exactly the pointer
 * it displaced.
 */
#include "framework/video/vistrel/decoder_builds.h"

#include <atomic>

namespace {

std::atomic<const VistrelDecoderEntryPoints*> g_classBuild{&kVistrelClassBuildEntryPoints};
std::atomic<const VistrelDecoderEntryPoints*> g_proceduralBuild{&kVistrelProceduralBuildEntryPoints};

std::atomic<const VistrelDecoderEntryPoints*>& Table(VistrelBuild build)
{
    return build == VistrelBuild::kClass ? g_classBuild : g_proceduralBuild;
}

}  // namespace

const VistrelDecoderEntryPoints* VistrelDecoderBuild(VistrelBuild build) { return Table(build).load(); }

const VistrelDecoderEntryPoints* SetVistrelDecoderBuild(VistrelBuild build, const VistrelDecoderEntryPoints* entries)
{
    return Table(build).exchange(entries);
}
