// The site tests look at what their sites blit through the recording surfaces; the tests of
// this device's surfaces switch back to them.
#include "tests/support/site/stand_in_surfaces.h"

namespace {

const bool kStandInSurfaces = [] {
    UseStandInSurfaces(true);
    return true;
}();

}  // namespace
