/*
 * Carries a toolpath through a byte stream as a fixed header followed by packed sample records.
 * The writer and the reader must agree on field order and sizes, which they share through the
 * constants below. Both stop at the first failed transfer and return false.
 */
#include "tools/tando_sim/toolpath_stream.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kTag[4] = {'T', 'S', 'P', '1'};
// 13 bytes with 4-byte floats: three coordinates and one kind byte. Records are packed by hand so
// that the struct's padding never enters the stream.
constexpr size_t kSampleBytes = 3 * sizeof(float) + 1;
constexpr uint64_t kMaxSamples = uint64_t{1} << 28;  // far beyond any run; guards the allocation

}  // namespace

bool WriteToolpath(std::FILE* out, const Toolpath& path) {
  const uint64_t count = path.samples.size();
  bool ok = std::fwrite(kTag, sizeof kTag, 1, out) == 1 && std::fwrite(&count, sizeof count, 1, out) == 1 &&
            std::fwrite(path.limitMin, sizeof path.limitMin, 1, out) == 1 &&
            std::fwrite(path.limitMax, sizeof path.limitMax, 1, out) == 1;
  for (const ToolpathSample& s : path.samples) {
    if (!ok) break;
    unsigned char record[kSampleBytes];
    std::memcpy(record, s.machine, sizeof s.machine);
    record[sizeof s.machine] = static_cast<unsigned char>(s.kind);
    ok = std::fwrite(record, sizeof record, 1, out) == 1;
  }
  // fwrite may only have filled the stdio buffer, so a failed write can first show up in the
  // flush.
  return ok && std::fflush(out) == 0;
}

// On false, path may already hold new limits and some of the samples, so callers should not use
// it.
bool ReadToolpath(std::FILE* in, Toolpath& path) {
  char tag[sizeof kTag];
  uint64_t count = 0;
  // The order matters: the tag is compared before the count is believed, and the count is bounded
  // before it sizes the reserve below.
  if (std::fread(tag, sizeof tag, 1, in) != 1 || std::memcmp(tag, kTag, sizeof tag) != 0 ||
      std::fread(&count, sizeof count, 1, in) != 1 || count > kMaxSamples ||
      std::fread(path.limitMin, sizeof path.limitMin, 1, in) != 1 ||
      std::fread(path.limitMax, sizeof path.limitMax, 1, in) != 1) {
    return false;
  }
  path.samples.clear();
  path.samples.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    unsigned char record[kSampleBytes];
    if (std::fread(record, sizeof record, 1, in) != 1) return false;
    ToolpathSample s{};
    std::memcpy(s.machine, record, sizeof s.machine);
    const unsigned char kind = record[sizeof s.machine];
    // Feed is the last enumerator, so a byte of 3 or more is refused before the cast. A kind added
    // after Feed must move this bound.
    if (kind > static_cast<unsigned char>(MoveKind::Feed)) return false;
    s.kind = static_cast<MoveKind>(kind);
    path.samples.push_back(s);
  }
  return true;
}
