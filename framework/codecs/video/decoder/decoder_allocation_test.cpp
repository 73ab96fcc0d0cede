// A decoder whose allocations fail one at a time answers out of memory from its constructor
// and can be deleted; it never throws. This file replaces the executable's operator new.
#include <gtest/gtest.h>

#include <new>

#include "framework/codecs/video/decoder/decoder_context.h"
#include "framework/codecs/video/entry/pia_image.h"
#include "tests/support/counting_new.h"

namespace {

using vistrel::Decoder;
using vistrel::DecoderContext;

TEST(VistrelDecoderAllocationTest, EveryFailedAllocationOfBothBuildsGivesOutOfMemory)
{
    for (const bool procedural : {false, true}) {
        bool built = false;
        for (long failAt = 0; !built && failAt < 200; ++failAt) {
            int status = -1;
            Decoder* decoder = nullptr;
            bool threw = false;
            {
                counting_new::Window window(failAt);
                try {
                    decoder = procedural ? new (std::nothrow) DecoderContext(vistrel::kFidSegmentedStream, nullptr, status)
                                         : new (std::nothrow) Decoder(false, vistrel::kFidSegmentedStream, nullptr, status);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                built = window.Count() <= failAt;
            }
            EXPECT_FALSE(threw) << "procedural " << procedural << " allocation " << failAt;
            if (decoder && !built)
                EXPECT_EQ(status, vistrel::PIA_OUT_OF_MEMORY) << "procedural " << procedural << " allocation " << failAt;
            if (built)
                EXPECT_EQ(status, vistrel::PIA_OK) << "procedural " << procedural;
            delete decoder;
        }
        EXPECT_TRUE(built) << "procedural " << procedural;
    }
}

}  // namespace
