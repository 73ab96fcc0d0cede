#pragma once

// The most heap arenas the process's threads share. Without a bound the heap gives each thread it sees
// allocate an arena of its own (up to eight per processor), and an arena keeps what is freed in it: the
// dispatch workers that download, decode and cache a grid's artwork by turns left ten arenas of 15 to 24 MB,
// 10 to 13 MB of each freed.
constexpr int kKZHeapArenas = 2;

// Bounds the heap's arenas to kKZHeapArenas. Call it before any thread but the main one allocates: the heap
// fixes its arena limit when a second thread first asks for an arena.
void KZBoundHeapArenas();
