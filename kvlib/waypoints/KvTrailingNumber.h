#pragma once
// Names ordered with their numeric tail compared as a number ("WP2" before "WP10"): the order of
// every list of waypoints, groups, types and routes. Texts are UTF-8 bytes; a tail is the longest
// run of ASCII digits that ends the text. Pure functions, any thread.

#include <kvlib/base/KvString.h>

#include <cstdint>
#include <string_view>

// <0, 0 or >0. The heads (each text without its tail) compare byte by byte, which is code point
// order; equal heads compare their tails as numbers of any length, a text without a tail coming
// before one with a tail; equal numbers put the tail with fewer leading zeros first. Case counts:
// callers that ignore it compare upper-cased texts.
int32_t StrCompareByTrailingNumber(KvStrView S1, KvStrView S2);

// The value of Text's tail; Pos receives the tail's 1-based byte position. A text without a tail,
// or whose tail has more than 18 digits (beyond any 64-bit value), gives 0 and Pos -1.
int64_t StrFindTrailingNumber(KvStrView Text, int32_t& Pos);

// Text with every letter upper case (ASCII quickly, other letters by Unicode's rules), the form in
// which names are compared without regard to case.
std::string KvUpperCaseName(std::string_view Text);
