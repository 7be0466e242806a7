// The order in which a file manager lists names, for the files of a folder given to the
// batch: that order decides which file keeps a mask name two of them would get.
#ifndef KESTRIVEL_APP_NAME_ORDER_H
#define KESTRIVEL_APP_NAME_ORDER_H

#include <string>

namespace kestrivel {

// True when the name `a` comes before `b`: the name before its last dot first, then the
// extension ("img.bmp" before "img (2).bmp"); letters compared without case (every letter
// that has an upper case in Unicode's data), runs of ASCII digits compared as the numbers
// they are ("Ts2" before "Ts10"; of equal numbers, the one with fewer leading zeros
// first), other characters by code point. Names that are still equal then go by their
// bytes, so the order is total. The same on every system, whatever the locale. A name
// that is not valid UTF-8 has its stray bytes compared by value.
bool natural_less(const std::string& a, const std::string& b);

}  // namespace kestrivel

#endif
