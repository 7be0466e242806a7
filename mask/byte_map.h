// The two-level map of palette indices: index 0 stays 0x00, any other index becomes 0xFF.
#ifndef KESTRIVEL_MASK_BYTE_MAP_H
#define KESTRIVEL_MASK_BYTE_MAP_H

#include <cstddef>

namespace kestrivel {

// Maps `count` bytes of `from` into `to` (which may be `from` itself), at vector speed on
// every CPU that has vector instructions: on 32-bit x86, whose baseline has none, SSE2 is
// chosen at run time when the CPU has it.
void map_bytes(const char* from, char* to, std::size_t count);

// The same map as one plain loop, for any CPU. map_bytes falls back to it.
void map_bytes_portable(const char* from, char* to, std::size_t count);

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
#define KESTRIVEL_SSE2_MAP 1
// The same map 16 bytes a step with SSE2: what map_bytes runs in a 32-bit x86 build on a
// CPU that has it. Built on every x86, so that its tests run on every machine.
void map_bytes_sse2(const char* from, char* to, std::size_t count);
#endif

}  // namespace kestrivel

#endif
