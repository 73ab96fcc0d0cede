// Which integer vector kernels the decoder runs: the scalar code is the reference, the AVX2 kernels
// give the same results bit for bit. The level starts at the best the processor has; tests lower it.
#pragma once

enum class AACVectorLevel { kNone, kAvx2 };

AACVectorLevel ewac_VectorLevel();
// Levels above the processor's are lowered to it.
void ewac_SetVectorLevel(AACVectorLevel level);
