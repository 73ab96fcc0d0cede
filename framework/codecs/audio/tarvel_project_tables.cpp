// Written by scripts/make_tarvel_tables.py; change the script, not this file.
// The Tarvel tables the encoder and decoder must share: code-length strings, the coupling
// scales of 5 and 6 bits and the default key bytes.
#include "framework/codecs/audio/tarvel_tables.h"

namespace tarvel {

// 50 envelope tables of 24 symbols.
const char kPowerBits[] =
    "qqponmlkjihgeghijklmnooc"
    "qqponmlkjihgeghijklmnooc"
    "qqponmlkjihgeghijklmnooc"
    "qqponmlkjihgeghijklmnooc"
    "qqponmlkjihgeghijklmnooc"
    "qqponmlkjihgeghijklmnooc"
    "pponmlkjihggfgghijklmnnc"
    "pponmlkjihggfgghijklmnnc"
    "pponmlkjihggfgghijklmnnc"
    "pponmlkjihggfgghijklmnnc"
    "pponmlkjihggfgghijklmnnc"
    "pponmlkjihggfgghijklmnnc"
    "pponmlkjihggfgghijklmnnc"
    "pponmlkjihggfgghijklmnnc"
    "pponmlkjihggfgghijklmnnc"
    "pponmlkjihggfgghijklmnnc"
    "oonmlkjiihhgfgghiijklmmc"
    "oonmlkjiihhgfgghiijklmmc"
    "nnmlkkjjihhgfgghiijkkllc"
    "mmmlkkjjihhgfgghiijkklmc"
    "mmmlkkjjihhgfgghiijkklmc"
    "mmmlkkjjihhgfgghiijkklmc"
    "mmmlkkjjihhgfgghiijkklmc"
    "mmmlkkjjihhgfgghiijkklmc"
    "mmmlkkjjihhgfgghiijkklmc"
    "mmmlkkjjihhgfgghiijkklmc"
    "mmmlkkjjihhgfgghiijkklmc"
    "mmllkkjiihhgfghhhijjkklc"
    "lllkkjjiihhgfghhiiijkklc"
    "lllkkjjiihhgfghhiiijkklc"
    "lllkkjjiihhgfghhiiijkklc"
    "lllkkjjiihhgfghhiiijkklc"
    "lllkkjjiihhgfghhiiijkklc"
    "lllkkjjiihhgfghhiiijkklc"
    "lllkkjjiihhgfghhiiijkklc"
    "llkkkjiiihhgggghhiijjkkc"
    "llkkkjiiihhgggghhiijjkkc"
    "llkkkjiiihhgggghhiijjkkc"
    "llkkkjiiihhgggghhiijjkkc"
    "llkkkjiiihhgggghhiijjkkc"
    "llkkkjiiihhgggghhiijjkkc"
    "kkkjjjiihhhggghhhiijjjkc"
    "kkkjjjiihhhggghhhiijjjkc"
    "kkkjjjiihhhggghhhiijjjkc"
    "kkkjjjiihhhggghhhiijjjkc"
    "kkkjjjiihhhggghhhiijjjkc"
    "kkkjjjiihhhggghhhiijjjkc"
    "kkkjjjiihhhggghhhiijjjkc"
    "kkkjjjiihhhggghhhiijjjkc"
    "kkkjjjiihhhggghhhiijjjkc";

// The category tables, 196, 100, 49, 625, 256, 243 and 32 symbols.
const char kVectorBits[] =
    "gghijjklmnnopqghijjklmnnopqqhijjklmnnopqqrijjklmnnopqqrsjjklmnno"
    "pqqrssjklmmnopqqrsssklmnnopqqrssstlmnnopqqrsssttmnnopqqrssstttmn"
    "opqqrsssttttnopqqrssstttttopqqrsssttttttpqqrssstttttttpqrssstttt"
    "tttt"
    "fghijklmnoghijklmnophijklmnoppijklmnopqqjklmnoppqrklmnoopqrslmno"
    "ppqrssmnoppqrsstnoppqrssttoppqrssttt"
    "fghijklghijklmhijklmnijklmnoiklmnopklmnoprlmnopqr"
    "ghjklhjklmjklmoklmoplmopqhjklmjklmoklmoplmopqmopqrjklmoklmoplmop"
    "qmopqropqrsklmoplmopqmopqropqrspqrstlmopqmopqropqrspqrstqrstthjk"
    "lmjklmoklmoplmopqmopqrjklmoklmoplmopqmopqropqrsklmoplmopqmopqrop"
    "qrspqrstlmopqmnpqropqrspqrstqrsttmopqropqrspqrstqrsttrstttjklmok"
    "lmoplmopqmopqropqrsklmoplmopqmopqropqrspqrstlmopqmopqropqrspqrst"
    "qrsttmopqropqrspqrstqrsttrstttopqrspqrstqrsttrstttsttttklmoplmop"
    "qmopqropqrspqrstlmopqmopqropqrspqrstqrsttmopqropqrspqrstqrsttrst"
    "ttopqrspqrstqrsttrstttsttttpqrstqrsstrssttsstttsttttlmopqmnpqrop"
    "qrspqrssqrsstmnpqrnpqrspqrssqrsstrssttopqrspqrssqrsstrssttsstttp"
    "qrssqrsstrssttsstttsttttqrsstrssttsstttsttttttttt"
    "ghjkhjkmiklnklnohikliklnklnolnoqiklnklnolnoqnoqrklnolnoqnoqroqrs"
    "hikliklnklnolnoqiklnklnolnoqnoqrklnolnoqnoqroqrslnoqnoqroqrsqrst"
    "iklnklnolnoqnoqrklnolnoqnoqroqrslnoqnoqroqrsqrstnoqroqrsqrstrstt"
    "klnolnoqnoqroqrslnoqnoqroqrsqrstnoqroqrsqrssrsstoqrsprssrsstsstt"
    "ghjhjljlmhjljkmlmojlmlmomoqhjljkmlmojkmkmomopkmomopoprjkmkmomoqk"
    "momopoprmoqoprqrshjkjkmkmojkmkmomopkmomopoprjkmkmomopkmomopoprmo"
    "poprprskmomopoprmopoprprsoprprsrstjkmkmomoqkmomopoprmoqoprqrskmo"
    "mopoprmopoprprsoprprsrssmoqoprqrsoprprsrssqrsrsssst"
    "fhhjhiilhiilikkngiikikknikknkmmn";

// The coupling tables for 2 to 6 bits, 2^Q - 1 symbols each.
const char kCouplingBits[] =
    "fef"
    "hggffgh"
    "jjiihhgfgghiijj"
    "llkkkjjjiiiihhhgghhhiiijjjkkkll"
    "mmmmmmllllllkkkkkkjjjjjjiiiiihhhhhiiiiiijjjjjjkkkkkllllllmmmmmm";

// Entry i equals cos((i + 1) * pi / 64), rounded to six decimals: entry 0 is cos(pi / 64) =
// 0.998795 and entry 15 is cos(pi / 4) = 0.707107. The 2^5 - 1 = 31 entries leave out both ends of
// the quarter wave, so neither 1 nor 0 occurs. The table mirrors around entry 15: the squares of
// entries i and 30 - i add up to 1 within rounding, as with 0.998795 and 0.049068. Changing the
// order or a single value breaks that pairing.
const float kCouplingScale5[31] = {
    0.998795f, 0.995185f, 0.989177f, 0.980785f, 0.970031f, 0.956940f, 0.941544f, 0.923880f,
    0.903989f, 0.881921f, 0.857729f, 0.831470f, 0.803208f, 0.773010f, 0.740951f, 0.707107f,
    0.671559f, 0.634393f, 0.595699f, 0.555570f, 0.514103f, 0.471397f, 0.427555f, 0.382683f,
    0.336890f, 0.290285f, 0.242980f, 0.195090f, 0.146730f, 0.098017f, 0.049068f,
};

// The same curve at half the spacing, cos((i + 1) * pi / 128), with 2^6 - 1 = 63 entries. Entry 2
// * i + 1 repeats entry i of the 5-bit table: entry 1 is 0.998795 and entry 61 is 0.049068. The
// middle is entry 31 at 0.707107, and the squares of entries i and 62 - i add up to 1 within
// rounding. An index meant for one table gives a different scale in the other, so the table has to
// follow the bit count.
const float kCouplingScale6[63] = {
    0.999699f, 0.998795f, 0.997290f, 0.995185f, 0.992480f, 0.989177f, 0.985278f, 0.980785f,
    0.975702f, 0.970031f, 0.963776f, 0.956940f, 0.949528f, 0.941544f, 0.932993f, 0.923880f,
    0.914210f, 0.903989f, 0.893224f, 0.881921f, 0.870087f, 0.857729f, 0.844854f, 0.831470f,
    0.817585f, 0.803208f, 0.788346f, 0.773010f, 0.757209f, 0.740951f, 0.724247f, 0.707107f,
    0.689541f, 0.671559f, 0.653173f, 0.634393f, 0.615232f, 0.595699f, 0.575808f, 0.555570f,
    0.534998f, 0.514103f, 0.492898f, 0.471397f, 0.449611f, 0.427555f, 0.405241f, 0.382683f,
    0.359895f, 0.336890f, 0.313682f, 0.290285f, 0.266713f, 0.242980f, 0.219101f, 0.195090f,
    0.170962f, 0.146730f, 0.122411f, 0.098017f, 0.073565f, 0.049068f, 0.024541f,
};

// Four bytes, the exact length that SetKeyBytes in the decoder shim copies. The shims do not refer
// to this array: their m_key changes only through SetKeyBytes, and MakeUnit passes it to each unit
// during InitDecoder. Encoder and decoder must hold the same bytes in the same order, so a change
// here has to reach both sides together. As single bytes they read the same on big-endian and
// little-endian machines.
const uint8_t kDefaultKeyBytes[4] = {0x37, 0xC5, 0x1D, 0x9A};

}  // namespace tarvel
