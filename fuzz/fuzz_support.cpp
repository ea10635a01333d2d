#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "vekbus/vekbus.h"

// The targets run the readers and the loader alone; their messages go nowhere.
namespace {
void Discard(const char*, int, void*) {}
const bool kQuiet = (VekSetMessageHandler(Discard, nullptr), true);
}  // namespace

const char* WriteScratchFile(const uint8_t* data, size_t size) {
  static char path[64];
  if (!path[0]) {
    std::snprintf(path, sizeof path, "/dev/shm/tando_fuzz_%d", static_cast<int>(getpid()));
    std::atexit([] { std::remove(path); });
  }
  std::FILE* file = std::fopen(path, "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return path;
}
