/*
 * Sets the limit through glibc's mallopt, for the whole process.
 */
#include "app/ApplicationSupport/KZHeapArenas.h"

#include <malloc.h>

void KZBoundHeapArenas() { mallopt(M_ARENA_MAX, kKZHeapArenas); }
