#include "mask/byte_map.h"

#ifdef KESTRIVEL_SSE2_MAP
#include <emmintrin.h>
#endif
#if defined(__i386__) && !defined(__SSE2__) && defined(__GNUC__)
#define KESTRIVEL_SSE2_AT_RUN_TIME 1
#include <cpuid.h>
#endif

namespace kestrivel {

// No table lookup and no branch, so where the target has vector instructions (every x86_64
// CPU has SSE2) the compiler turns it into them; it then runs at about the speed of a copy.
void map_bytes_portable(const char* from, char* to, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    to[i] = static_cast<char>(from[i] == 0 ? 0x00 : 0xFF);
  }
}

#ifdef KESTRIVEL_SSE2_MAP
// The 32-bit build targets every x86 CPU, so the loop above stays one byte at a time
// there. SSE2 (every x86 CPU since 2003, and required by Windows 8 and later) maps 16 bytes
// per step: compare with zero, then invert.
__attribute__((target("sse2"))) void map_bytes_sse2(const char* from, char* to, std::size_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi8(-1);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i mapped = _mm_xor_si128(_mm_cmpeq_epi8(bytes, zero), ones);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), mapped);
  }
  map_bytes_portable(from + i, to + i, count - i);
}
#endif

#ifdef KESTRIVEL_SSE2_AT_RUN_TIME
void map_bytes(const char* from, char* to, std::size_t count) {
  static const bool sse2 = [] {  // asked once per run
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
  }();
  if (sse2) {
    map_bytes_sse2(from, to, count);
  } else {
    map_bytes_portable(from, to, count);
  }
}
#else
void map_bytes(const char* from, char* to, std::size_t count) {
  map_bytes_portable(from, to, count);
}
#endif

}  // namespace kestrivel
