// ParseBlock on any line: never reads past the terminator, and returns 1, 0, -4, or -6 with
// the refusal's message, which names the construct.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gcode/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A block never holds its terminator; the exact-size copy lets AddressSanitizer catch
  // any read past it.
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t length = zero ? static_cast<size_t>(zero - data) : size;
  std::vector<char> block(data, data + length);
  block.push_back('\0');
  InterpreterState state;
  state.previousMotionMode = 1;
  int result = ParseBlock(state, block.data());
  if (result != 1 && result != 0 && result != -4 && result != -6) std::abort();
  const size_t refusal = strnlen(state.refusal, sizeof state.refusal);
  if (refusal == sizeof state.refusal || (result == -6) != (refusal > 0)) std::abort();
  if (state.mWordCount < 0 || state.mWordCount > InterpreterState::kMaxMWords) std::abort();
  if (state.arcSpec < 0 || state.arcSpec > 2) std::abort();
  return 0;
}
