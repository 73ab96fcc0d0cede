#!/usr/bin/env python3
"""Writes framework/codecs/audio/tarvel_project_tables.cpp: the Tarvel code-length strings,
the coupling scales of 5 and 6 bits and the default key bytes.

Each code is a length-limited (at most 16 bits), complete canonical Huffman code made from a
fixed symbol model, so running this again gives the same file. Lengths are written one
character per symbol: 100 + length, or 100 - d for a symbol that shares the code of the symbol
d places earlier (the envelope tables alias their last step to the one before it).
"""
import heapq
import math
import os

MAX_BITS = 16


def huffman_lengths(weights):
    heap = [(w, i, [i]) for i, w in enumerate(weights)]
    heapq.heapify(heap)
    lengths = [0] * len(weights)
    tie = len(weights)
    while len(heap) > 1:
        w1, _, s1 = heapq.heappop(heap)
        w2, _, s2 = heapq.heappop(heap)
        for s in s1 + s2:
            lengths[s] += 1
        heapq.heappush(heap, (w1 + w2, tie, s1 + s2))
        tie += 1
    return lengths


def limited_lengths(weights):
    total = sum(weights)
    probs = [w / total for w in weights]
    blend = 0.0
    while True:
        mixed = [(1 - blend) * p + blend / len(probs) for p in probs]
        lengths = huffman_lengths(mixed)
        if max(lengths) <= MAX_BITS:
            assert sum(2.0 ** -l for l in lengths) == 1.0
            return lengths
        blend += 0.001


def encode(lengths, aliases=()):
    out = []
    for s, l in enumerate(lengths):
        out.append(chr(100 + l))
    for s, d in aliases:
        out.insert(s, chr(100 - d))
    return ''.join(out)


def envelope_table(t):
    width = 1.1 + 0.05 * t
    weights = [math.exp(-abs(s - 12) / width) for s in range(23)]
    # Symbol 23 (a step of +11) shares the code of symbol 22.
    return encode(limited_lengths(weights), aliases=[(23, 1)])


def category_table(c):
    kmax = [13, 9, 6, 4, 3, 2, 1][c]
    vd = [2, 2, 2, 4, 4, 5, 5][c]
    alpha = 0.55 + 0.12 * c
    weights = []
    for symbol in range((kmax + 1) ** vd):
        w, s = 1.0, symbol
        for _ in range(vd):
            w *= math.exp(-alpha * (s % (kmax + 1)))
            s //= kmax + 1
        weights.append(w)
    return encode(limited_lengths(weights))


def coupling_table(q):
    count = (1 << q) - 1
    middle = (1 << (q - 1)) - 1
    width = 0.5 * (1 << (q - 2)) + 0.5
    weights = [math.exp(-abs(v - middle) / width) for v in range(count)]
    return encode(limited_lengths(weights))


def coupling_scales(q):
    count = (1 << q) - 1
    return [math.cos(math.pi / 2 * (i + 1) / (1 << q)) for i in range(count)]


def literal_lines(text, width):
    return ['    "%s"' % text[i:i + width] for i in range(0, len(text), width)]


def main():
    lines = [
        '// Written by scripts/make_tarvel_tables.py; change the script, not this file.',
        '// The Tarvel tables the encoder and decoder must share: code-length strings, the coupling',
        '// scales of 5 and 6 bits and the default key bytes.',
        '#include "framework/codecs/audio/tarvel_tables.h"',
        '',
        'namespace tarvel {',
        '',
        '// 50 envelope tables of 24 symbols.',
        'const char kPowerBits[] =',
    ]
    for t in range(1, 51):
        lines += literal_lines(envelope_table(t), 24)
    lines[-1] += ';'
    lines += ['', '// The category tables, 196, 100, 49, 625, 256, 243 and 32 symbols.', 'const char kVectorBits[] =']
    for c in range(7):
        lines += literal_lines(category_table(c), 64)
    lines[-1] += ';'
    lines += ['', '// The coupling tables for 2 to 6 bits, 2^Q - 1 symbols each.', 'const char kCouplingBits[] =']
    for q in range(2, 7):
        lines += literal_lines(coupling_table(q), 64)
    lines[-1] += ';'
    for q in (5, 6):
        values = coupling_scales(q)
        lines += ['', 'const float kCouplingScale%d[%d] = {' % (q, len(values))]
        for i in range(0, len(values), 8):
            lines.append('    ' + ' '.join('%.6ff,' % v for v in values[i:i + 8]))
        lines.append('};')
    lines += ['', 'const uint8_t kDefaultKeyBytes[4] = {0x37, 0xC5, 0x1D, 0x9A};', '', '}  // namespace tarvel', '']
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, '..', 'framework', 'codecs', 'audio', 'tarvel_project_tables.cpp')
    with open(target, 'w') as f:
        f.write('\n'.join(lines))


if __name__ == '__main__':
    main()
