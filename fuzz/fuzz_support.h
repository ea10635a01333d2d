// Helpers shared by the fuzz targets.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>

// Writes the input to this process's scratch file (in memory, /dev/shm) and returns its path.
const char* WriteScratchFile(const uint8_t* data, size_t size);

#endif
