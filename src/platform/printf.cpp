#include "platform/printf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/utf8.h"

namespace platform {
namespace {

// ---------------------------------------------------------------------------------------------
// UTF-8, counted and decoded the way Go does: a malformed byte is one character (U+FFFD).

constexpr char32_t kRuneError = 0xFFFD;
constexpr char32_t kMaxRune = 0x10FFFF;

struct Rune {
  char32_t r;
  std::size_t width;
};

// A malformed byte is one character, U+FFFD.
Rune decodeRune(std::string_view s, std::size_t i) {
  auto d = utf8::Decode(s, i);
  return {d.valid ? d.c : kRuneError, d.width};
}

int runeCount(std::string_view s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) i += decodeRune(s, i).width;
  return n;
}

bool validRune(char32_t r) { return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

void appendRune(std::string& out, char32_t r) {
  if (!validRune(r)) r = kRuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

// Code points above U+00FF that %q prints as they are: the letters, marks, numbers,
// punctuation and symbols of Unicode 14, as inclusive ranges (made from the Unicode Character
// Database). Everything else above U+00FF is escaped as \uXXXX or \UXXXXXXXX.
constexpr std::pair<char32_t, char32_t> kPrintable[] = {
    {0x100, 0x377},     {0x37A, 0x37F},     {0x384, 0x38A},     {0x38C, 0x38C},
    {0x38E, 0x3A1},     {0x3A3, 0x52F},     {0x531, 0x556},     {0x559, 0x58A},
    {0x58D, 0x58F},     {0x591, 0x5C7},     {0x5D0, 0x5EA},     {0x5EF, 0x5F4},
    {0x606, 0x61B},     {0x61D, 0x6DC},     {0x6DE, 0x70D},     {0x710, 0x74A},
    {0x74D, 0x7B1},     {0x7C0, 0x7FA},     {0x7FD, 0x82D},     {0x830, 0x83E},
    {0x840, 0x85B},     {0x85E, 0x85E},     {0x860, 0x86A},     {0x870, 0x88E},
    {0x898, 0x8E1},     {0x8E3, 0x983},     {0x985, 0x98C},     {0x98F, 0x990},
    {0x993, 0x9A8},     {0x9AA, 0x9B0},     {0x9B2, 0x9B2},     {0x9B6, 0x9B9},
    {0x9BC, 0x9C4},     {0x9C7, 0x9C8},     {0x9CB, 0x9CE},     {0x9D7, 0x9D7},
    {0x9DC, 0x9DD},     {0x9DF, 0x9E3},     {0x9E6, 0x9FE},     {0xA01, 0xA03},
    {0xA05, 0xA0A},     {0xA0F, 0xA10},     {0xA13, 0xA28},     {0xA2A, 0xA30},
    {0xA32, 0xA33},     {0xA35, 0xA36},     {0xA38, 0xA39},     {0xA3C, 0xA3C},
    {0xA3E, 0xA42},     {0xA47, 0xA48},     {0xA4B, 0xA4D},     {0xA51, 0xA51},
    {0xA59, 0xA5C},     {0xA5E, 0xA5E},     {0xA66, 0xA76},     {0xA81, 0xA83},
    {0xA85, 0xA8D},     {0xA8F, 0xA91},     {0xA93, 0xAA8},     {0xAAA, 0xAB0},
    {0xAB2, 0xAB3},     {0xAB5, 0xAB9},     {0xABC, 0xAC5},     {0xAC7, 0xAC9},
    {0xACB, 0xACD},     {0xAD0, 0xAD0},     {0xAE0, 0xAE3},     {0xAE6, 0xAF1},
    {0xAF9, 0xAFF},     {0xB01, 0xB03},     {0xB05, 0xB0C},     {0xB0F, 0xB10},
    {0xB13, 0xB28},     {0xB2A, 0xB30},     {0xB32, 0xB33},     {0xB35, 0xB39},
    {0xB3C, 0xB44},     {0xB47, 0xB48},     {0xB4B, 0xB4D},     {0xB55, 0xB57},
    {0xB5C, 0xB5D},     {0xB5F, 0xB63},     {0xB66, 0xB77},     {0xB82, 0xB83},
    {0xB85, 0xB8A},     {0xB8E, 0xB90},     {0xB92, 0xB95},     {0xB99, 0xB9A},
    {0xB9C, 0xB9C},     {0xB9E, 0xB9F},     {0xBA3, 0xBA4},     {0xBA8, 0xBAA},
    {0xBAE, 0xBB9},     {0xBBE, 0xBC2},     {0xBC6, 0xBC8},     {0xBCA, 0xBCD},
    {0xBD0, 0xBD0},     {0xBD7, 0xBD7},     {0xBE6, 0xBFA},     {0xC00, 0xC0C},
    {0xC0E, 0xC10},     {0xC12, 0xC28},     {0xC2A, 0xC39},     {0xC3C, 0xC44},
    {0xC46, 0xC48},     {0xC4A, 0xC4D},     {0xC55, 0xC56},     {0xC58, 0xC5A},
    {0xC5D, 0xC5D},     {0xC60, 0xC63},     {0xC66, 0xC6F},     {0xC77, 0xC8C},
    {0xC8E, 0xC90},     {0xC92, 0xCA8},     {0xCAA, 0xCB3},     {0xCB5, 0xCB9},
    {0xCBC, 0xCC4},     {0xCC6, 0xCC8},     {0xCCA, 0xCCD},     {0xCD5, 0xCD6},
    {0xCDD, 0xCDE},     {0xCE0, 0xCE3},     {0xCE6, 0xCEF},     {0xCF1, 0xCF2},
    {0xD00, 0xD0C},     {0xD0E, 0xD10},     {0xD12, 0xD44},     {0xD46, 0xD48},
    {0xD4A, 0xD4F},     {0xD54, 0xD63},     {0xD66, 0xD7F},     {0xD81, 0xD83},
    {0xD85, 0xD96},     {0xD9A, 0xDB1},     {0xDB3, 0xDBB},     {0xDBD, 0xDBD},
    {0xDC0, 0xDC6},     {0xDCA, 0xDCA},     {0xDCF, 0xDD4},     {0xDD6, 0xDD6},
    {0xDD8, 0xDDF},     {0xDE6, 0xDEF},     {0xDF2, 0xDF4},     {0xE01, 0xE3A},
    {0xE3F, 0xE5B},     {0xE81, 0xE82},     {0xE84, 0xE84},     {0xE86, 0xE8A},
    {0xE8C, 0xEA3},     {0xEA5, 0xEA5},     {0xEA7, 0xEBD},     {0xEC0, 0xEC4},
    {0xEC6, 0xEC6},     {0xEC8, 0xECD},     {0xED0, 0xED9},     {0xEDC, 0xEDF},
    {0xF00, 0xF47},     {0xF49, 0xF6C},     {0xF71, 0xF97},     {0xF99, 0xFBC},
    {0xFBE, 0xFCC},     {0xFCE, 0xFDA},     {0x1000, 0x10C5},   {0x10C7, 0x10C7},
    {0x10CD, 0x10CD},   {0x10D0, 0x1248},   {0x124A, 0x124D},   {0x1250, 0x1256},
    {0x1258, 0x1258},   {0x125A, 0x125D},   {0x1260, 0x1288},   {0x128A, 0x128D},
    {0x1290, 0x12B0},   {0x12B2, 0x12B5},   {0x12B8, 0x12BE},   {0x12C0, 0x12C0},
    {0x12C2, 0x12C5},   {0x12C8, 0x12D6},   {0x12D8, 0x1310},   {0x1312, 0x1315},
    {0x1318, 0x135A},   {0x135D, 0x137C},   {0x1380, 0x1399},   {0x13A0, 0x13F5},
    {0x13F8, 0x13FD},   {0x1400, 0x167F},   {0x1681, 0x169C},   {0x16A0, 0x16F8},
    {0x1700, 0x1715},   {0x171F, 0x1736},   {0x1740, 0x1753},   {0x1760, 0x176C},
    {0x176E, 0x1770},   {0x1772, 0x1773},   {0x1780, 0x17DD},   {0x17E0, 0x17E9},
    {0x17F0, 0x17F9},   {0x1800, 0x180D},   {0x180F, 0x1819},   {0x1820, 0x1878},
    {0x1880, 0x18AA},   {0x18B0, 0x18F5},   {0x1900, 0x191E},   {0x1920, 0x192B},
    {0x1930, 0x193B},   {0x1940, 0x1940},   {0x1944, 0x196D},   {0x1970, 0x1974},
    {0x1980, 0x19AB},   {0x19B0, 0x19C9},   {0x19D0, 0x19DA},   {0x19DE, 0x1A1B},
    {0x1A1E, 0x1A5E},   {0x1A60, 0x1A7C},   {0x1A7F, 0x1A89},   {0x1A90, 0x1A99},
    {0x1AA0, 0x1AAD},   {0x1AB0, 0x1ACE},   {0x1B00, 0x1B4C},   {0x1B50, 0x1B7E},
    {0x1B80, 0x1BF3},   {0x1BFC, 0x1C37},   {0x1C3B, 0x1C49},   {0x1C4D, 0x1C88},
    {0x1C90, 0x1CBA},   {0x1CBD, 0x1CC7},   {0x1CD0, 0x1CFA},   {0x1D00, 0x1F15},
    {0x1F18, 0x1F1D},   {0x1F20, 0x1F45},   {0x1F48, 0x1F4D},   {0x1F50, 0x1F57},
    {0x1F59, 0x1F59},   {0x1F5B, 0x1F5B},   {0x1F5D, 0x1F5D},   {0x1F5F, 0x1F7D},
    {0x1F80, 0x1FB4},   {0x1FB6, 0x1FC4},   {0x1FC6, 0x1FD3},   {0x1FD6, 0x1FDB},
    {0x1FDD, 0x1FEF},   {0x1FF2, 0x1FF4},   {0x1FF6, 0x1FFE},   {0x2010, 0x2027},
    {0x2030, 0x205E},   {0x2070, 0x2071},   {0x2074, 0x208E},   {0x2090, 0x209C},
    {0x20A0, 0x20C0},   {0x20D0, 0x20F0},   {0x2100, 0x218B},   {0x2190, 0x2426},
    {0x2440, 0x244A},   {0x2460, 0x2B73},   {0x2B76, 0x2B95},   {0x2B97, 0x2CF3},
    {0x2CF9, 0x2D25},   {0x2D27, 0x2D27},   {0x2D2D, 0x2D2D},   {0x2D30, 0x2D67},
    {0x2D6F, 0x2D70},   {0x2D7F, 0x2D96},   {0x2DA0, 0x2DA6},   {0x2DA8, 0x2DAE},
    {0x2DB0, 0x2DB6},   {0x2DB8, 0x2DBE},   {0x2DC0, 0x2DC6},   {0x2DC8, 0x2DCE},
    {0x2DD0, 0x2DD6},   {0x2DD8, 0x2DDE},   {0x2DE0, 0x2E5D},   {0x2E80, 0x2E99},
    {0x2E9B, 0x2EF3},   {0x2F00, 0x2FD5},   {0x2FF0, 0x2FFB},   {0x3001, 0x303F},
    {0x3041, 0x3096},   {0x3099, 0x30FF},   {0x3105, 0x312F},   {0x3131, 0x318E},
    {0x3190, 0x31E3},   {0x31F0, 0x321E},   {0x3220, 0xA48C},   {0xA490, 0xA4C6},
    {0xA4D0, 0xA62B},   {0xA640, 0xA6F7},   {0xA700, 0xA7CA},   {0xA7D0, 0xA7D1},
    {0xA7D3, 0xA7D3},   {0xA7D5, 0xA7D9},   {0xA7F2, 0xA82C},   {0xA830, 0xA839},
    {0xA840, 0xA877},   {0xA880, 0xA8C5},   {0xA8CE, 0xA8D9},   {0xA8E0, 0xA953},
    {0xA95F, 0xA97C},   {0xA980, 0xA9CD},   {0xA9CF, 0xA9D9},   {0xA9DE, 0xA9FE},
    {0xAA00, 0xAA36},   {0xAA40, 0xAA4D},   {0xAA50, 0xAA59},   {0xAA5C, 0xAAC2},
    {0xAADB, 0xAAF6},   {0xAB01, 0xAB06},   {0xAB09, 0xAB0E},   {0xAB11, 0xAB16},
    {0xAB20, 0xAB26},   {0xAB28, 0xAB2E},   {0xAB30, 0xAB6B},   {0xAB70, 0xABED},
    {0xABF0, 0xABF9},   {0xAC00, 0xD7A3},   {0xD7B0, 0xD7C6},   {0xD7CB, 0xD7FB},
    {0xF900, 0xFA6D},   {0xFA70, 0xFAD9},   {0xFB00, 0xFB06},   {0xFB13, 0xFB17},
    {0xFB1D, 0xFB36},   {0xFB38, 0xFB3C},   {0xFB3E, 0xFB3E},   {0xFB40, 0xFB41},
    {0xFB43, 0xFB44},   {0xFB46, 0xFBC2},   {0xFBD3, 0xFD8F},   {0xFD92, 0xFDC7},
    {0xFDCF, 0xFDCF},   {0xFDF0, 0xFE19},   {0xFE20, 0xFE52},   {0xFE54, 0xFE66},
    {0xFE68, 0xFE6B},   {0xFE70, 0xFE74},   {0xFE76, 0xFEFC},   {0xFF01, 0xFFBE},
    {0xFFC2, 0xFFC7},   {0xFFCA, 0xFFCF},   {0xFFD2, 0xFFD7},   {0xFFDA, 0xFFDC},
    {0xFFE0, 0xFFE6},   {0xFFE8, 0xFFEE},   {0xFFFC, 0xFFFD},   {0x10000, 0x1000B},
    {0x1000D, 0x10026}, {0x10028, 0x1003A}, {0x1003C, 0x1003D}, {0x1003F, 0x1004D},
    {0x10050, 0x1005D}, {0x10080, 0x100FA}, {0x10100, 0x10102}, {0x10107, 0x10133},
    {0x10137, 0x1018E}, {0x10190, 0x1019C}, {0x101A0, 0x101A0}, {0x101D0, 0x101FD},
    {0x10280, 0x1029C}, {0x102A0, 0x102D0}, {0x102E0, 0x102FB}, {0x10300, 0x10323},
    {0x1032D, 0x1034A}, {0x10350, 0x1037A}, {0x10380, 0x1039D}, {0x1039F, 0x103C3},
    {0x103C8, 0x103D5}, {0x10400, 0x1049D}, {0x104A0, 0x104A9}, {0x104B0, 0x104D3},
    {0x104D8, 0x104FB}, {0x10500, 0x10527}, {0x10530, 0x10563}, {0x1056F, 0x1057A},
    {0x1057C, 0x1058A}, {0x1058C, 0x10592}, {0x10594, 0x10595}, {0x10597, 0x105A1},
    {0x105A3, 0x105B1}, {0x105B3, 0x105B9}, {0x105BB, 0x105BC}, {0x10600, 0x10736},
    {0x10740, 0x10755}, {0x10760, 0x10767}, {0x10780, 0x10785}, {0x10787, 0x107B0},
    {0x107B2, 0x107BA}, {0x10800, 0x10805}, {0x10808, 0x10808}, {0x1080A, 0x10835},
    {0x10837, 0x10838}, {0x1083C, 0x1083C}, {0x1083F, 0x10855}, {0x10857, 0x1089E},
    {0x108A7, 0x108AF}, {0x108E0, 0x108F2}, {0x108F4, 0x108F5}, {0x108FB, 0x1091B},
    {0x1091F, 0x10939}, {0x1093F, 0x1093F}, {0x10980, 0x109B7}, {0x109BC, 0x109CF},
    {0x109D2, 0x10A03}, {0x10A05, 0x10A06}, {0x10A0C, 0x10A13}, {0x10A15, 0x10A17},
    {0x10A19, 0x10A35}, {0x10A38, 0x10A3A}, {0x10A3F, 0x10A48}, {0x10A50, 0x10A58},
    {0x10A60, 0x10A9F}, {0x10AC0, 0x10AE6}, {0x10AEB, 0x10AF6}, {0x10B00, 0x10B35},
    {0x10B39, 0x10B55}, {0x10B58, 0x10B72}, {0x10B78, 0x10B91}, {0x10B99, 0x10B9C},
    {0x10BA9, 0x10BAF}, {0x10C00, 0x10C48}, {0x10C80, 0x10CB2}, {0x10CC0, 0x10CF2},
    {0x10CFA, 0x10D27}, {0x10D30, 0x10D39}, {0x10E60, 0x10E7E}, {0x10E80, 0x10EA9},
    {0x10EAB, 0x10EAD}, {0x10EB0, 0x10EB1}, {0x10F00, 0x10F27}, {0x10F30, 0x10F59},
    {0x10F70, 0x10F89}, {0x10FB0, 0x10FCB}, {0x10FE0, 0x10FF6}, {0x11000, 0x1104D},
    {0x11052, 0x11075}, {0x1107F, 0x110BC}, {0x110BE, 0x110C2}, {0x110D0, 0x110E8},
    {0x110F0, 0x110F9}, {0x11100, 0x11134}, {0x11136, 0x11147}, {0x11150, 0x11176},
    {0x11180, 0x111DF}, {0x111E1, 0x111F4}, {0x11200, 0x11211}, {0x11213, 0x1123E},
    {0x11280, 0x11286}, {0x11288, 0x11288}, {0x1128A, 0x1128D}, {0x1128F, 0x1129D},
    {0x1129F, 0x112A9}, {0x112B0, 0x112EA}, {0x112F0, 0x112F9}, {0x11300, 0x11303},
    {0x11305, 0x1130C}, {0x1130F, 0x11310}, {0x11313, 0x11328}, {0x1132A, 0x11330},
    {0x11332, 0x11333}, {0x11335, 0x11339}, {0x1133B, 0x11344}, {0x11347, 0x11348},
    {0x1134B, 0x1134D}, {0x11350, 0x11350}, {0x11357, 0x11357}, {0x1135D, 0x11363},
    {0x11366, 0x1136C}, {0x11370, 0x11374}, {0x11400, 0x1145B}, {0x1145D, 0x11461},
    {0x11480, 0x114C7}, {0x114D0, 0x114D9}, {0x11580, 0x115B5}, {0x115B8, 0x115DD},
    {0x11600, 0x11644}, {0x11650, 0x11659}, {0x11660, 0x1166C}, {0x11680, 0x116B9},
    {0x116C0, 0x116C9}, {0x11700, 0x1171A}, {0x1171D, 0x1172B}, {0x11730, 0x11746},
    {0x11800, 0x1183B}, {0x118A0, 0x118F2}, {0x118FF, 0x11906}, {0x11909, 0x11909},
    {0x1190C, 0x11913}, {0x11915, 0x11916}, {0x11918, 0x11935}, {0x11937, 0x11938},
    {0x1193B, 0x11946}, {0x11950, 0x11959}, {0x119A0, 0x119A7}, {0x119AA, 0x119D7},
    {0x119DA, 0x119E4}, {0x11A00, 0x11A47}, {0x11A50, 0x11AA2}, {0x11AB0, 0x11AF8},
    {0x11C00, 0x11C08}, {0x11C0A, 0x11C36}, {0x11C38, 0x11C45}, {0x11C50, 0x11C6C},
    {0x11C70, 0x11C8F}, {0x11C92, 0x11CA7}, {0x11CA9, 0x11CB6}, {0x11D00, 0x11D06},
    {0x11D08, 0x11D09}, {0x11D0B, 0x11D36}, {0x11D3A, 0x11D3A}, {0x11D3C, 0x11D3D},
    {0x11D3F, 0x11D47}, {0x11D50, 0x11D59}, {0x11D60, 0x11D65}, {0x11D67, 0x11D68},
    {0x11D6A, 0x11D8E}, {0x11D90, 0x11D91}, {0x11D93, 0x11D98}, {0x11DA0, 0x11DA9},
    {0x11EE0, 0x11EF8}, {0x11FB0, 0x11FB0}, {0x11FC0, 0x11FF1}, {0x11FFF, 0x12399},
    {0x12400, 0x1246E}, {0x12470, 0x12474}, {0x12480, 0x12543}, {0x12F90, 0x12FF2},
    {0x13000, 0x1342E}, {0x14400, 0x14646}, {0x16800, 0x16A38}, {0x16A40, 0x16A5E},
    {0x16A60, 0x16A69}, {0x16A6E, 0x16ABE}, {0x16AC0, 0x16AC9}, {0x16AD0, 0x16AED},
    {0x16AF0, 0x16AF5}, {0x16B00, 0x16B45}, {0x16B50, 0x16B59}, {0x16B5B, 0x16B61},
    {0x16B63, 0x16B77}, {0x16B7D, 0x16B8F}, {0x16E40, 0x16E9A}, {0x16F00, 0x16F4A},
    {0x16F4F, 0x16F87}, {0x16F8F, 0x16F9F}, {0x16FE0, 0x16FE4}, {0x16FF0, 0x16FF1},
    {0x17000, 0x187F7}, {0x18800, 0x18CD5}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFF3},
    {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B150, 0x1B152},
    {0x1B164, 0x1B167}, {0x1B170, 0x1B2FB}, {0x1BC00, 0x1BC6A}, {0x1BC70, 0x1BC7C},
    {0x1BC80, 0x1BC88}, {0x1BC90, 0x1BC99}, {0x1BC9C, 0x1BC9F}, {0x1CF00, 0x1CF2D},
    {0x1CF30, 0x1CF46}, {0x1CF50, 0x1CFC3}, {0x1D000, 0x1D0F5}, {0x1D100, 0x1D126},
    {0x1D129, 0x1D172}, {0x1D17B, 0x1D1EA}, {0x1D200, 0x1D245}, {0x1D2E0, 0x1D2F3},
    {0x1D300, 0x1D356}, {0x1D360, 0x1D378}, {0x1D400, 0x1D454}, {0x1D456, 0x1D49C},
    {0x1D49E, 0x1D49F}, {0x1D4A2, 0x1D4A2}, {0x1D4A5, 0x1D4A6}, {0x1D4A9, 0x1D4AC},
    {0x1D4AE, 0x1D4B9}, {0x1D4BB, 0x1D4BB}, {0x1D4BD, 0x1D4C3}, {0x1D4C5, 0x1D505},
    {0x1D507, 0x1D50A}, {0x1D50D, 0x1D514}, {0x1D516, 0x1D51C}, {0x1D51E, 0x1D539},
    {0x1D53B, 0x1D53E}, {0x1D540, 0x1D544}, {0x1D546, 0x1D546}, {0x1D54A, 0x1D550},
    {0x1D552, 0x1D6A5}, {0x1D6A8, 0x1D7CB}, {0x1D7CE, 0x1DA8B}, {0x1DA9B, 0x1DA9F},
    {0x1DAA1, 0x1DAAF}, {0x1DF00, 0x1DF1E}, {0x1E000, 0x1E006}, {0x1E008, 0x1E018},
    {0x1E01B, 0x1E021}, {0x1E023, 0x1E024}, {0x1E026, 0x1E02A}, {0x1E100, 0x1E12C},
    {0x1E130, 0x1E13D}, {0x1E140, 0x1E149}, {0x1E14E, 0x1E14F}, {0x1E290, 0x1E2AE},
    {0x1E2C0, 0x1E2F9}, {0x1E2FF, 0x1E2FF}, {0x1E7E0, 0x1E7E6}, {0x1E7E8, 0x1E7EB},
    {0x1E7ED, 0x1E7EE}, {0x1E7F0, 0x1E7FE}, {0x1E800, 0x1E8C4}, {0x1E8C7, 0x1E8D6},
    {0x1E900, 0x1E94B}, {0x1E950, 0x1E959}, {0x1E95E, 0x1E95F}, {0x1EC71, 0x1ECB4},
    {0x1ED01, 0x1ED3D}, {0x1EE00, 0x1EE03}, {0x1EE05, 0x1EE1F}, {0x1EE21, 0x1EE22},
    {0x1EE24, 0x1EE24}, {0x1EE27, 0x1EE27}, {0x1EE29, 0x1EE32}, {0x1EE34, 0x1EE37},
    {0x1EE39, 0x1EE39}, {0x1EE3B, 0x1EE3B}, {0x1EE42, 0x1EE42}, {0x1EE47, 0x1EE47},
    {0x1EE49, 0x1EE49}, {0x1EE4B, 0x1EE4B}, {0x1EE4D, 0x1EE4F}, {0x1EE51, 0x1EE52},
    {0x1EE54, 0x1EE54}, {0x1EE57, 0x1EE57}, {0x1EE59, 0x1EE59}, {0x1EE5B, 0x1EE5B},
    {0x1EE5D, 0x1EE5D}, {0x1EE5F, 0x1EE5F}, {0x1EE61, 0x1EE62}, {0x1EE64, 0x1EE64},
    {0x1EE67, 0x1EE6A}, {0x1EE6C, 0x1EE72}, {0x1EE74, 0x1EE77}, {0x1EE79, 0x1EE7C},
    {0x1EE7E, 0x1EE7E}, {0x1EE80, 0x1EE89}, {0x1EE8B, 0x1EE9B}, {0x1EEA1, 0x1EEA3},
    {0x1EEA5, 0x1EEA9}, {0x1EEAB, 0x1EEBB}, {0x1EEF0, 0x1EEF1}, {0x1F000, 0x1F02B},
    {0x1F030, 0x1F093}, {0x1F0A0, 0x1F0AE}, {0x1F0B1, 0x1F0BF}, {0x1F0C1, 0x1F0CF},
    {0x1F0D1, 0x1F0F5}, {0x1F100, 0x1F1AD}, {0x1F1E6, 0x1F202}, {0x1F210, 0x1F23B},
    {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F6D7},
    {0x1F6DD, 0x1F6EC}, {0x1F6F0, 0x1F6FC}, {0x1F700, 0x1F773}, {0x1F780, 0x1F7D8},
    {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F800, 0x1F80B}, {0x1F810, 0x1F847},
    {0x1F850, 0x1F859}, {0x1F860, 0x1F887}, {0x1F890, 0x1F8AD}, {0x1F8B0, 0x1F8B1},
    {0x1F900, 0x1FA53}, {0x1FA60, 0x1FA6D}, {0x1FA70, 0x1FA74}, {0x1FA78, 0x1FA7C},
    {0x1FA80, 0x1FA86}, {0x1FA90, 0x1FAAC}, {0x1FAB0, 0x1FABA}, {0x1FAC0, 0x1FAC5},
    {0x1FAD0, 0x1FAD9}, {0x1FAE0, 0x1FAE7}, {0x1FAF0, 0x1FAF6}, {0x1FB00, 0x1FB92},
    {0x1FB94, 0x1FBCA}, {0x1FBF0, 0x1FBF9}, {0x20000, 0x2A6DF}, {0x2A700, 0x2B738},
    {0x2B740, 0x2B81D}, {0x2B820, 0x2CEA1}, {0x2CEB0, 0x2EBE0}, {0x2F800, 0x2FA1D},
    {0x30000, 0x3134A}, {0xE0100, 0xE01EF},
};

bool isPrint(char32_t r) {
  if (r <= 0xFF) {
    if (r >= 0x20 && r <= 0x7E) return true;
    if (r >= 0xA1) return r != 0xAD;  // the soft hyphen is a format character
    return false;
  }
  auto it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), r,
                             [](char32_t c, const auto& range) { return c < range.first; });
  return it != std::begin(kPrintable) && r <= std::prev(it)->second;
}

constexpr std::string_view kLowerHex = "0123456789abcdef";

// Go's strconv quoting of one character inside `quote` marks.
void appendEscapedRune(std::string& out, char32_t r, char quote, bool asciiOnly) {
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (asciiOnly) {
    if (r < 0x80 && isPrint(r)) {
      out += static_cast<char>(r);
      return;
    }
  } else if (isPrint(r)) {
    appendRune(out, r);
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    out += kLowerHex[r >> 4];
    out += kLowerHex[r & 0xF];
    return;
  }
  if (!validRune(r)) r = kRuneError;
  int digits = r < 0x10000 ? 4 : 8;
  out += r < 0x10000 ? "\\u" : "\\U";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kLowerHex[(r >> shift) & 0xF];
}

std::string quoteString(std::string_view s, bool asciiOnly) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    Rune d = decodeRune(s, i);
    if (d.width == 1 && d.r == kRuneError) {
      auto b = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kLowerHex[b >> 4];
      out += kLowerHex[b & 0xF];
    } else {
      appendEscapedRune(out, d.r, '"', asciiOnly);
    }
    i += d.width;
  }
  out += '"';
  return out;
}

std::string quoteRune(char32_t r, bool asciiOnly) {
  std::string out = "'";
  appendEscapedRune(out, validRune(r) ? r : kRuneError, '\'', asciiOnly);
  out += '\'';
  return out;
}

// A text that can stand between back quotes: no control characters but tab, no back quote,
// no malformed UTF-8 and no byte order mark.
bool canBackquote(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Rune d = decodeRune(s, i);
    i += d.width;
    if (d.width > 1) {
      if (d.r == 0xFEFF) return false;
      continue;
    }
    if (d.r == kRuneError) return false;
    if ((d.r < ' ' && d.r != '\t') || d.r == '`' || d.r == 0x7F) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Floating-point text, as Go's strconv.AppendFloat makes it.

// Decimal digits d[0..nd) of a value 0.d[0]d[1]... x 10^dp, without trailing zeros; zero has
// no digits.
struct Decimal {
  std::string d;
  int dp = 0;
  int nd() const { return static_cast<int>(d.size()); }
};

// The digits of |v|: the shortest that read back as v when `digits` < 0, else rounded
// (half to even on exact ties) to `digits` significant digits.
Decimal decimalDigits(double v, bool float32, int digits) {
  Decimal out;
  if (v == 0) return out;
  // 800 significant digits hold any double exactly; further digits are zeros.
  digits = std::min(digits, 800);
  char buf[1024];
  std::to_chars_result res;
  if (float32) {
    auto f = std::abs(static_cast<float>(v));
    res = digits < 0
              ? std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific)
              : std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific, digits - 1);
  } else {
    v = std::abs(v);
    res = digits < 0
              ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific)
              : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
  }
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));  // d.ddde+XX
  auto e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.d += c;
  }
  while (!out.d.empty() && out.d.back() == '0') out.d.pop_back();
  int exp = 0;
  auto expText = text.substr(e + 1);
  if (expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exp);
  out.dp = exp + 1;
  return out;
}

// %e: -d.ddddde±dd
void fmtE(std::string& dst, bool neg, const Decimal& d, int prec, char fmt) {
  if (neg) dst += '-';
  dst += d.nd() != 0 ? d.d[0] : '0';
  if (prec > 0) {
    dst += '.';
    int i = 1;
    int m = std::min(d.nd(), prec + 1);
    if (i < m) {
      dst.append(d.d, static_cast<std::size_t>(i), static_cast<std::size_t>(m - i));
      i = m;
    }
    for (; i <= prec; ++i) dst += '0';
  }
  dst += fmt;
  int exp = d.nd() == 0 ? 0 : d.dp - 1;
  dst += exp < 0 ? '-' : '+';
  exp = std::abs(exp);
  if (exp < 10) dst += '0';
  dst += std::to_string(exp);
}

// %f: -ddddd.ddddd
void fmtF(std::string& dst, bool neg, const Decimal& d, int prec) {
  if (neg) dst += '-';
  if (d.dp > 0) {
    int m = std::min(d.nd(), d.dp);
    dst.append(d.d, 0, static_cast<std::size_t>(m));
    for (; m < d.dp; ++m) dst += '0';
  } else {
    dst += '0';
  }
  if (prec > 0) {
    dst += '.';
    for (int i = 0; i < prec; ++i) {
      int j = d.dp + i;
      dst += (j >= 0 && j < d.nd()) ? d.d[static_cast<std::size_t>(j)] : '0';
    }
  }
}

struct FloatInfo {
  int mantbits;
  int expbits;
  int bias;
};

// %b: -ddddp±ddd, the binary exponent of the integer mantissa.
void fmtB(std::string& dst, bool neg, std::uint64_t mant, int exp, const FloatInfo& flt) {
  if (neg) dst += '-';
  dst += std::to_string(mant);
  dst += 'p';
  exp -= flt.mantbits;
  if (exp >= 0) dst += '+';
  dst += std::to_string(exp);
}

// %x: -0x1.yyyyp±dd, or -0x0p+00 for zero.
void fmtX(std::string& dst, int prec, char fmt, bool neg, std::uint64_t mant, int exp,
          const FloatInfo& flt) {
  if (mant == 0) exp = 0;
  // Shift the digits so that the leading 1 (if any) is at bit 60.
  mant <<= 60 - flt.mantbits;
  while (mant != 0 && (mant & (std::uint64_t{1} << 60)) == 0) {
    mant <<= 1;
    --exp;
  }
  if (prec >= 0 && prec < 15) {
    auto shift = static_cast<unsigned>(prec * 4);
    std::uint64_t extra = (mant << shift) & ((std::uint64_t{1} << 60) - 1);
    mant >>= 60 - shift;
    if ((extra | (mant & 1)) > (std::uint64_t{1} << 59)) ++mant;
    mant <<= 60 - shift;
    if ((mant & (std::uint64_t{1} << 61)) != 0) {  // carried into a new leading digit
      mant >>= 1;
      ++exp;
    }
  }
  std::string_view hex = fmt == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  if (neg) dst += '-';
  dst += '0';
  dst += fmt;
  dst += static_cast<char>('0' + ((mant >> 60) & 1));
  mant <<= 4;  // drop the leading digit
  if (prec < 0 && mant != 0) {
    dst += '.';
    while (mant != 0) {
      dst += hex[(mant >> 60) & 15];
      mant <<= 4;
    }
  } else if (prec > 0) {
    dst += '.';
    for (int i = 0; i < prec; ++i) {
      dst += hex[(mant >> 60) & 15];
      mant <<= 4;
    }
  }
  dst += fmt == 'X' ? 'P' : 'p';
  dst += exp < 0 ? '-' : '+';
  exp = std::abs(exp);
  if (exp < 10) dst += '0';
  dst += std::to_string(exp);
}

// strconv.AppendFloat(dst, v, fmt, prec, bitSize) for fmt in b e E f g G x X; prec < 0 asks
// for the shortest form.
void appendFloat(std::string& dst, double v, char fmt, int prec, bool float32) {
  FloatInfo flt = float32 ? FloatInfo{23, 8, -127} : FloatInfo{52, 11, -1023};
  std::uint64_t bits = float32 ? std::bit_cast<std::uint32_t>(static_cast<float>(v))
                               : std::bit_cast<std::uint64_t>(v);
  bool neg = (bits >> (flt.expbits + flt.mantbits)) != 0;
  int exp = static_cast<int>(bits >> flt.mantbits) & ((1 << flt.expbits) - 1);
  std::uint64_t mant = bits & ((std::uint64_t{1} << flt.mantbits) - 1);
  if (exp == (1 << flt.expbits) - 1) {
    dst += mant != 0 ? "NaN" : neg ? "-Inf" : "+Inf";
    return;
  }
  if (exp == 0) {
    ++exp;  // denormal
  } else {
    mant |= std::uint64_t{1} << flt.mantbits;
  }
  exp += flt.bias;
  if (fmt == 'b') return fmtB(dst, neg, mant, exp, flt);
  if (fmt == 'x' || fmt == 'X') return fmtX(dst, prec, fmt, neg, mant, exp, flt);

  bool shortest = prec < 0;
  if (fmt == 'f' && !shortest) {
    char buf[1100];
    auto res =
        float32 ? std::to_chars(buf, buf + sizeof buf, std::abs(static_cast<float>(v)),
                                std::chars_format::fixed, prec)
                : std::to_chars(buf, buf + sizeof buf, std::abs(v), std::chars_format::fixed, prec);
    if (res.ec == std::errc{}) {
      if (neg) dst += '-';
      dst.append(buf, res.ptr);
      return;
    }
    // A precision too long for the buffer: every digit past the exact value is a zero.
    Decimal d = decimalDigits(v, float32, 800);
    return fmtF(dst, neg, d, prec);
  }

  Decimal d;
  if (shortest) {
    d = decimalDigits(v, float32, -1);
    switch (fmt) {
      case 'e':
      case 'E':
        prec = std::max(d.nd() - 1, 0);
        break;
      case 'f':
        prec = std::max(d.nd() - d.dp, 0);
        break;
      default:
        prec = d.nd();
        break;  // g G
    }
  } else if (fmt == 'e' || fmt == 'E') {
    d = decimalDigits(v, float32, prec + 1);
  } else {  // g G
    if (prec == 0) prec = 1;
    d = decimalDigits(v, float32, prec);
  }
  switch (fmt) {
    case 'e':
    case 'E':
      return fmtE(dst, neg, d, prec, fmt);
    case 'f':
      return fmtF(dst, neg, d, prec);
    default:
      break;
  }
  // %g: %e for large and small exponents, else %f; trailing zeros dropped.
  int eprec = prec;
  if (eprec > d.nd() && d.nd() >= d.dp) eprec = d.nd();
  if (shortest) eprec = 6;  // the shortest form switches to %e from 1e+06 (and below 1e-4)
  int e = d.dp - 1;
  if (e < -4 || e >= eprec) {
    if (prec > d.nd()) prec = d.nd();
    return fmtE(dst, neg, d, prec - 1, static_cast<char>(fmt + 'e' - 'g'));
  }
  if (prec > d.dp) prec = d.nd();
  fmtF(dst, neg, d, std::max(prec - d.dp, 0));
}

// ---------------------------------------------------------------------------------------------
// The formatter: Go's fmt.pp and fmt.fmt, with widths counted in characters.

constexpr std::string_view kLowerDigits = "0123456789abcdefx";
constexpr std::string_view kUpperDigits = "0123456789ABCDEFX";

struct Flags {
  bool widPresent = false;
  bool precPresent = false;
  bool minus = false;
  bool plus = false;
  bool sharp = false;
  bool space = false;
  bool zero = false;
  // %+v and %#v: set instead of plus and sharp, which are then cleared.
  bool plusV = false;
  bool sharpV = false;
};

// Width and precision numbers above this are taken as no number at all.
constexpr int kTooLarge = 1'000'000;

class Printer {
 public:
  std::string Run(std::string_view format, std::span<const PrintfArg> args);

 private:
  // --- padding and the basic forms
  void writePadding(int n);
  void pad(std::string_view s);
  void fmtBoolean(bool v);
  void fmtUnicode(std::uint64_t u);
  void fmtInteger(std::uint64_t u, int base, bool isSigned, char32_t verb, std::string_view digits);
  std::string_view truncate(std::string_view s) const;
  void fmtS(std::string_view s);
  void fmtSbx(std::string_view s, std::string_view digits);
  void fmtQ(std::string_view s);
  void fmtC(std::uint64_t c);
  void fmtQc(std::uint64_t c);
  void fmtFloat(double v, bool float32, char verb, int prec);

  // --- verbs by kind of argument
  void printArg(const PrintfArg& arg, char32_t verb);
  void badVerb(const PrintfArg& arg, char32_t verb);
  void printBool(const PrintfArg& arg, char32_t verb);
  void printInteger(const PrintfArg& arg, std::uint64_t v, bool isSigned, char32_t verb);
  void printFloat(const PrintfArg& arg, char32_t verb);
  void printString(const PrintfArg& arg, char32_t verb);
  void printBytes(const PrintfArg& arg, char32_t verb);
  void fmt0x64(std::uint64_t v, bool leading0x);

  // --- parsing
  struct IntArg {
    int num = 0;
    bool isInt = false;
  };
  IntArg intFromArg(std::span<const PrintfArg> args, std::size_t& argNum) const;
  bool argNumber(std::size_t& argNum, std::string_view format, std::size_t& i, std::size_t numArgs);

  std::string buf_;
  Flags f_;
  int wid_ = 0;
  int prec_ = 0;
  bool reordered_ = false;
  bool goodArgNum_ = true;
};

void Printer::writePadding(int n) {
  if (n <= 0) return;
  buf_.append(static_cast<std::size_t>(n), f_.zero ? '0' : ' ');
}

void Printer::pad(std::string_view s) {
  if (!f_.widPresent || wid_ == 0) {
    buf_ += s;
    return;
  }
  int width = wid_ - runeCount(s);
  if (!f_.minus) {
    writePadding(width);
    buf_ += s;
  } else {
    buf_ += s;
    writePadding(width);
  }
}

void Printer::fmtBoolean(bool v) { pad(v ? "true" : "false"); }

// U+0078, or with # U+0078 'x'.
void Printer::fmtUnicode(std::uint64_t u) {
  std::string hex;
  for (std::uint64_t x = u;; x >>= 4) {
    hex.insert(hex.begin(), kUpperDigits[x & 0xF]);
    if (x < 16) break;
  }
  int prec = f_.precPresent && prec_ > 4 ? prec_ : 4;
  std::string out = "U+";
  if (static_cast<int>(hex.size()) < prec)
    out.append(static_cast<std::size_t>(prec) - hex.size(), '0');
  out += hex;
  if (f_.sharp && u <= kMaxRune && isPrint(static_cast<char32_t>(u))) {
    out += " '";
    appendRune(out, static_cast<char32_t>(u));
    out += '\'';
  }
  bool oldZero = std::exchange(f_.zero, false);
  pad(out);
  f_.zero = oldZero;
}

void Printer::fmtInteger(std::uint64_t u, int base, bool isSigned, char32_t verb,
                         std::string_view digits) {
  bool negative = isSigned && static_cast<std::int64_t>(u) < 0;
  if (negative) u = -u;

  // Two ways to ask for leading zeros: %.3d and %03d. With both, the zero flag is ignored and
  // the padding is spaces.
  int prec = 0;
  if (f_.precPresent) {
    prec = prec_;
    if (prec == 0 && u == 0) {  // no digits at all, only the padding
      bool oldZero = std::exchange(f_.zero, false);
      writePadding(wid_);
      f_.zero = oldZero;
      return;
    }
  } else if (f_.zero && f_.widPresent) {
    prec = wid_;
    if (negative || f_.plus || f_.space) --prec;  // room for the sign
  }

  std::string num;  // built right to left, reversed at the end
  auto b = static_cast<std::uint64_t>(base);
  do {
    num += digits[u % b];
    u /= b;
  } while (u != 0);
  while (static_cast<int>(num.size()) < prec) num += '0';
  if (f_.sharp) {
    switch (base) {
      case 2:
        num += "b0";
        break;
      case 8:
        if (num.back() != '0') num += '0';
        break;
      case 16:
        num += digits[16];
        num += '0';
        break;
      default:
        break;
    }
  }
  if (verb == 'O') num += "o0";
  if (negative) {
    num += '-';
  } else if (f_.plus) {
    num += '+';
  } else if (f_.space) {
    num += ' ';
  }
  std::reverse(num.begin(), num.end());
  // Zero padding was done above as precision, or is ignored because a precision was given.
  bool oldZero = std::exchange(f_.zero, false);
  pad(num);
  f_.zero = oldZero;
}

// The first `precision` characters of s.
std::string_view Printer::truncate(std::string_view s) const {
  if (f_.precPresent) {
    int n = prec_;
    for (std::size_t i = 0; i < s.size(); i += decodeRune(s, i).width) {
      if (--n < 0) return s.substr(0, i);
    }
  }
  return s;
}

void Printer::fmtS(std::string_view s) { pad(truncate(s)); }

// Hexadecimal of the bytes of s: with space, byte by byte separated by blanks; with #, a
// leading 0x (for each byte when space is also given). Precision limits the bytes taken.
void Printer::fmtSbx(std::string_view s, std::string_view digits) {
  int length = static_cast<int>(s.size());
  if (f_.precPresent && prec_ < length) length = prec_;
  int width = 2 * length;
  if (width > 0) {
    if (f_.space) {
      if (f_.sharp) width *= 2;
      width += length - 1;
    } else if (f_.sharp) {
      width += 2;
    }
  } else {
    if (f_.widPresent) writePadding(wid_);
    return;
  }
  if (f_.widPresent && wid_ > width && !f_.minus) writePadding(wid_ - width);
  if (f_.sharp) {
    buf_ += '0';
    buf_ += digits[16];
  }
  for (int i = 0; i < length; ++i) {
    if (f_.space && i > 0) {
      buf_ += ' ';
      if (f_.sharp) {
        buf_ += '0';
        buf_ += digits[16];
      }
    }
    auto c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
    buf_ += digits[c >> 4];
    buf_ += digits[c & 0xF];
  }
  if (f_.widPresent && wid_ > width && f_.minus) writePadding(wid_ - width);
}

void Printer::fmtQ(std::string_view s) {
  s = truncate(s);
  if (f_.sharp && canBackquote(s)) {
    pad("`" + std::string(s) + "`");
    return;
  }
  pad(quoteString(s, f_.plus));
}

void Printer::fmtC(std::uint64_t c) {
  std::string out;
  appendRune(out, c > kMaxRune ? kRuneError : static_cast<char32_t>(c));
  pad(out);
}

void Printer::fmtQc(std::uint64_t c) {
  pad(quoteRune(c > kMaxRune ? kRuneError : static_cast<char32_t>(c), f_.plus));
}

void Printer::fmtFloat(double v, bool float32, char verb, int prec) {
  if (f_.precPresent) prec = prec_;
  // num[0] holds the sign, always.
  std::string num = "+";
  appendFloat(num, v, verb, prec, float32);
  if (num[1] == '-' || num[1] == '+') {
    num.erase(0, 1);
  }
  if (f_.space && num[0] == '+' && !f_.plus) num[0] = ' ';
  // Infinities and NaN are not numbers to pad with zeros.
  if (num[1] == 'I' || num[1] == 'N') {
    bool oldZero = std::exchange(f_.zero, false);
    if (num[1] == 'N' && !f_.space && !f_.plus) num.erase(0, 1);
    pad(num);
    f_.zero = oldZero;
    return;
  }
  // # keeps a decimal point and the trailing zeros.
  if (f_.sharp && verb != 'b') {
    int digits = 0;
    if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'x') digits = prec < 0 ? 6 : prec;
    std::string tail;  // the exponent
    bool hasDecimalPoint = false;
    bool sawNonzeroDigit = false;
    for (std::size_t i = 1; i < num.size(); ++i) {
      char c = num[i];
      if (c == '.') {
        hasDecimalPoint = true;
      } else if (c == 'p' || c == 'P' || ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
        tail = num.substr(i);
        num.erase(i);
        break;
      } else {
        if (c != '0') sawNonzeroDigit = true;
        if (sawNonzeroDigit) --digits;  // significant digits from the first non-zero one
      }
    }
    if (!hasDecimalPoint) {
      if (num.size() == 2 && num[1] == '0') --digits;  // a lone 0 counts once
      num += '.';
    }
    for (; digits > 0; --digits) num += '0';
    num += tail;
  }
  if (f_.plus || num[0] != '+') {
    // Zero padding goes between the sign and the digits.
    if (f_.zero && f_.widPresent && wid_ > static_cast<int>(num.size())) {
      buf_ += num[0];
      writePadding(wid_ - static_cast<int>(num.size()));
      buf_.append(num, 1);
      return;
    }
    pad(num);
    return;
  }
  pad(std::string_view(num).substr(1));
}

void Printer::badVerb(const PrintfArg& arg, char32_t verb) {
  buf_ += "%!";
  appendRune(buf_, verb);
  buf_ += '(';
  buf_ += arg.TypeName();
  buf_ += '=';
  printArg(arg, 'v');
  buf_ += ')';
}

void Printer::printBool(const PrintfArg& arg, char32_t verb) {
  if (verb == 't' || verb == 'v') {
    fmtBoolean(arg.Bool());
  } else {
    badVerb(arg, verb);
  }
}

void Printer::fmt0x64(std::uint64_t v, bool leading0x) {
  bool sharp = std::exchange(f_.sharp, leading0x);
  fmtInteger(v, 16, false, 'v', kLowerDigits);
  f_.sharp = sharp;
}

void Printer::printInteger(const PrintfArg& arg, std::uint64_t v, bool isSigned, char32_t verb) {
  switch (verb) {
    case 'v':
      if (f_.sharpV && !isSigned) {
        fmt0x64(v, true);
      } else {
        fmtInteger(v, 10, isSigned, verb, kLowerDigits);
      }
      break;
    case 'd':
      fmtInteger(v, 10, isSigned, verb, kLowerDigits);
      break;
    case 'b':
      fmtInteger(v, 2, isSigned, verb, kLowerDigits);
      break;
    case 'o':
    case 'O':
      fmtInteger(v, 8, isSigned, verb, kLowerDigits);
      break;
    case 'x':
      fmtInteger(v, 16, isSigned, verb, kLowerDigits);
      break;
    case 'X':
      fmtInteger(v, 16, isSigned, verb, kUpperDigits);
      break;
    case 'c':
      fmtC(v);
      break;
    case 'q':
      fmtQc(v);
      break;
    case 'U':
      fmtUnicode(v);
      break;
    default:
      badVerb(arg, verb);
      break;
  }
}

void Printer::printFloat(const PrintfArg& arg, char32_t verb) {
  double v = arg.Float();
  bool f32 = arg.IsFloat32();
  switch (verb) {
    case 'v':
      fmtFloat(v, f32, 'g', -1);
      break;
    case 'b':
    case 'g':
    case 'G':
    case 'x':
    case 'X':
      fmtFloat(v, f32, static_cast<char>(verb), -1);
      break;
    case 'f':
    case 'e':
    case 'E':
      fmtFloat(v, f32, static_cast<char>(verb), 6);
      break;
    case 'F':
      fmtFloat(v, f32, 'f', 6);
      break;
    default:
      badVerb(arg, verb);
      break;
  }
}

void Printer::printString(const PrintfArg& arg, char32_t verb) {
  const std::string& v = arg.String();
  switch (verb) {
    case 'v':
      if (f_.sharpV) {
        fmtQ(v);
      } else {
        fmtS(v);
      }
      break;
    case 's':
      fmtS(v);
      break;
    case 'x':
      fmtSbx(v, kLowerDigits);
      break;
    case 'X':
      fmtSbx(v, kUpperDigits);
      break;
    case 'q':
      fmtQ(v);
      break;
    default:
      badVerb(arg, verb);
      break;
  }
}

void Printer::printBytes(const PrintfArg& arg, char32_t verb) {
  const auto& bytes = arg.Bytes();
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (verb) {
    case 'v':
    case 'd':
      if (f_.sharpV) {
        buf_ += "[]byte{";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          if (i > 0) buf_ += ", ";
          fmt0x64(bytes[i], true);
        }
        buf_ += '}';
      } else {
        buf_ += '[';
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          if (i > 0) buf_ += ' ';
          fmtInteger(bytes[i], 10, false, verb, kLowerDigits);
        }
        buf_ += ']';
      }
      return;
    case 's':
      fmtS(text);
      return;
    case 'x':
      fmtSbx(text, kLowerDigits);
      return;
    case 'X':
      fmtSbx(text, kUpperDigits);
      return;
    case 'q':
      fmtQ(text);
      return;
    default:
      // Any other verb applies to each byte as a uint8.
      buf_ += '[';
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) buf_ += ' ';
        printArg(PrintfArg(bytes[i]), verb);
      }
      buf_ += ']';
      return;
  }
}

void Printer::printArg(const PrintfArg& arg, char32_t verb) {
  if (verb == 'T') {
    fmtS(arg.TypeName());
    return;
  }
  switch (arg.GetKind()) {
    case PrintfArg::Kind::Bool:
      printBool(arg, verb);
      break;
    case PrintfArg::Kind::Int:
      printInteger(arg, static_cast<std::uint64_t>(arg.Int()), true, verb);
      break;
    case PrintfArg::Kind::Uint:
      printInteger(arg, arg.Uint(), false, verb);
      break;
    case PrintfArg::Kind::Float:
      printFloat(arg, verb);
      break;
    case PrintfArg::Kind::String:
      printString(arg, verb);
      break;
    case PrintfArg::Kind::Bytes:
      printBytes(arg, verb);
      break;
  }
}

// parsenum: a decimal number at format[i..]; none when absent or absurdly long.
struct Num {
  int num = 0;
  bool isNum = false;
};
Num parseNum(std::string_view s, std::size_t& i) {
  Num n;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (n.num > kTooLarge) {  // overflow: give up on the rest of the format
      i = s.size();
      return {};
    }
    n.num = n.num * 10 + (s[i] - '0');
    n.isNum = true;
  }
  return n;
}

Printer::IntArg Printer::intFromArg(std::span<const PrintfArg> args, std::size_t& argNum) const {
  IntArg out;
  if (argNum >= args.size()) return out;
  const PrintfArg& a = args[argNum++];
  if (a.GetKind() == PrintfArg::Kind::Int) {
    out.num = static_cast<int>(std::clamp<std::int64_t>(a.Int(), -kTooLarge - 1, kTooLarge + 1));
    out.isInt = true;
  } else if (a.GetKind() == PrintfArg::Kind::Uint) {
    out.num = static_cast<int>(std::min<std::uint64_t>(a.Uint(), kTooLarge + 1));
    out.isInt = true;
  }
  if (out.num > kTooLarge || out.num < -kTooLarge) out = {};
  return out;
}

// An explicit argument index such as [2] at format[i]: sets argNum to it (zero-based) and
// reports whether one was there.
bool Printer::argNumber(std::size_t& argNum, std::string_view format, std::size_t& i,
                        std::size_t numArgs) {
  if (i >= format.size() || format[i] != '[') return false;
  reordered_ = true;
  // parseArgNumber: [n] with 1 <= n.
  std::string_view rest = format.substr(i);
  int index = 0;
  std::size_t consumed = 1;
  bool ok = false;
  if (rest.size() >= 3) {
    if (auto close = rest.find(']', 1); close != std::string_view::npos) {
      std::size_t j = 1;
      Num n = parseNum(rest.substr(0, close), j);
      consumed = close + 1;
      if (n.isNum && j == close) {
        index = n.num - 1;
        ok = true;
      }
    }
  }
  i += consumed;
  if (ok && index >= 0 && static_cast<std::size_t>(index) < numArgs) {
    argNum = static_cast<std::size_t>(index);
    return true;
  }
  goodArgNum_ = false;
  return ok;
}

std::string Printer::Run(std::string_view format, std::span<const PrintfArg> args) {
  std::size_t end = format.size();
  std::size_t argNum = 0;
  bool afterIndex = false;  // the last item was an index such as [3]
  for (std::size_t i = 0; i < end;) {
    goodArgNum_ = true;
    std::size_t lasti = i;
    while (i < end && format[i] != '%') ++i;
    if (i > lasti) buf_ += format.substr(lasti, i - lasti);
    if (i >= end) break;
    ++i;  // the %

    f_ = Flags{};
    bool simple = false;
    for (; i < end; ++i) {
      char c = format[i];
      if (c == '#') {
        f_.sharp = true;
      } else if (c == '0') {
        f_.zero = !f_.minus;  // zeros only on the left
      } else if (c == '+') {
        f_.plus = true;
      } else if (c == '-') {
        f_.minus = true;
        f_.zero = false;
      } else if (c == ' ') {
        f_.space = true;
      } else {
        // Fast path: flags and a lower-case letter verb.
        if (c >= 'a' && c <= 'z' && argNum < args.size()) {
          if (c == 'v') {
            f_.sharpV = std::exchange(f_.sharp, false);
            f_.plusV = std::exchange(f_.plus, false);
          }
          printArg(args[argNum++], static_cast<char32_t>(c));
          ++i;
          simple = true;
        }
        break;
      }
    }
    if (simple) continue;

    afterIndex = argNumber(argNum, format, i, args.size());

    // Width.
    if (i < end && format[i] == '*') {
      ++i;
      IntArg w = intFromArg(args, argNum);
      wid_ = w.num;
      f_.widPresent = w.isInt;
      if (!f_.widPresent) buf_ += "%!(BADWIDTH)";
      if (wid_ < 0) {  // a negative width means left-justify
        wid_ = -wid_;
        f_.minus = true;
        f_.zero = false;
      }
      afterIndex = false;
    } else {
      Num n = parseNum(format, i);
      wid_ = n.num;
      f_.widPresent = n.isNum;
      if (afterIndex && f_.widPresent) goodArgNum_ = false;  // "%[3]2d"
    }

    // Precision.
    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (afterIndex) goodArgNum_ = false;  // "%[3].2d"
      afterIndex = argNumber(argNum, format, i, args.size());
      if (i < end && format[i] == '*') {
        ++i;
        IntArg p = intFromArg(args, argNum);
        prec_ = p.num;
        f_.precPresent = p.isInt;
        if (prec_ < 0) {
          prec_ = 0;
          f_.precPresent = false;
        }
        if (!f_.precPresent) buf_ += "%!(BADPREC)";  // not an integer, or negative
        afterIndex = false;
      } else {
        Num n = parseNum(format, i);
        prec_ = n.num;
        f_.precPresent = true;  // "%.d" means precision 0
      }
    }

    if (!afterIndex) afterIndex = argNumber(argNum, format, i, args.size());

    if (i >= end) {
      buf_ += "%!(NOVERB)";
      break;
    }

    Rune verb = decodeRune(format, i);
    i += verb.width;

    if (verb.r == '%') {  // takes no argument; width and flags are ignored
      buf_ += '%';
    } else if (!goodArgNum_) {
      buf_ += "%!";
      appendRune(buf_, verb.r);
      buf_ += "(BADINDEX)";
    } else if (argNum >= args.size()) {
      buf_ += "%!";
      appendRune(buf_, verb.r);
      buf_ += "(MISSING)";
    } else {
      if (verb.r == 'v') {
        f_.sharpV = std::exchange(f_.sharp, false);
        f_.plusV = std::exchange(f_.plus, false);
      }
      printArg(args[argNum++], verb.r);
    }
  }

  // Unused arguments, unless indexes made the order irregular.
  if (!reordered_ && argNum < args.size()) {
    f_ = Flags{};
    buf_ += "%!(EXTRA ";
    for (std::size_t k = argNum; k < args.size(); ++k) {
      if (k > argNum) buf_ += ", ";
      buf_ += args[k].TypeName();
      buf_ += '=';
      printArg(args[k], 'v');
    }
    buf_ += ')';
  }
  return std::move(buf_);
}

}  // namespace

std::string Sprintf(std::string_view format, std::span<const PrintfArg> args) {
  return Printer().Run(format, args);
}

std::string Sprintf(std::string_view format, std::initializer_list<PrintfArg> args) {
  return Sprintf(format, std::span<const PrintfArg>(args.begin(), args.size()));
}

}  // namespace platform
