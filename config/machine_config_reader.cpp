// Reader of "tando.ini": 58 keyed values among free words. A key is one exact lower-case
// token with its colon; its value is what follows. Keys come in any order, a repeated key
// keeps its last value, and every key must be present. "units:" (inch or mm) may be added.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "config/machine_config.h"
#include "config/token_reader.h"
#include "vekbus/vekbus.h"

namespace {

enum class Kind { Int8, Int16, Int32, Real, Text };

struct Key {
  const char* name;
  Kind kind;
  size_t offset;  // of the field in MachineConfig
};

#define FIELD(member) offsetof(MachineConfig, member)
#define GAIN(axis, member) (offsetof(MachineConfig, axis) + offsetof(GainGroup, member))

// In the order in which a token is tested against them.
constexpr Key kKeys[] = {
    {"xaxis:", Kind::Int8, FIELD(xaxis)},      {"yaxis:", Kind::Int8, FIELD(yaxis)},
    {"zaxis:", Kind::Int8, FIELD(zaxis)},      {"bufsize:", Kind::Int32, FIELD(bufsize)},
    {"pfreq:", Kind::Int32, FIELD(pfreq)},     {"xscale:", Kind::Real, FIELD(xscale)},
    {"yscale:", Kind::Real, FIELD(yscale)},    {"zscale:", Kind::Real, FIELD(zscale)},
    {"xaccel:", Kind::Real, FIELD(xaccel)},    {"yaccel:", Kind::Real, FIELD(yaccel)},
    {"zaccel:", Kind::Real, FIELD(zaccel)},    {"xmaxvel:", Kind::Real, FIELD(xmaxvel)},
    {"ymaxvel:", Kind::Real, FIELD(ymaxvel)},  {"zmaxvel:", Kind::Real, FIELD(zmaxvel)},
    {"xmin:", Kind::Real, FIELD(xmin)},        {"ymin:", Kind::Real, FIELD(ymin)},
    {"zmin:", Kind::Real, FIELD(zmin)},        {"xmax:", Kind::Real, FIELD(xmax)},
    {"ymax:", Kind::Real, FIELD(ymax)},        {"zmax:", Kind::Real, FIELD(zmax)},
    {"xkp:", Kind::Int16, GAIN(xgain, kp)},    {"xkd:", Kind::Int16, GAIN(xgain, kd)},
    {"xki:", Kind::Int16, GAIN(xgain, ki)},    {"xil:", Kind::Int16, GAIN(xgain, il)},
    {"xol:", Kind::Int8, GAIN(xgain, ol)},     {"xcl:", Kind::Int8, GAIN(xgain, cl)},
    {"xel:", Kind::Int16, GAIN(xgain, el)},    {"xsr:", Kind::Int8, GAIN(xgain, sr)},
    {"xdc:", Kind::Int8, GAIN(xgain, dc)},     {"xpadv:", Kind::Int8, FIELD(xpadv)},
    {"xpoff:", Kind::Int8, FIELD(xpoff)},      {"ykp:", Kind::Int16, GAIN(ygain, kp)},
    {"ykd:", Kind::Int16, GAIN(ygain, kd)},    {"yki:", Kind::Int16, GAIN(ygain, ki)},
    {"yil:", Kind::Int16, GAIN(ygain, il)},    {"yol:", Kind::Int8, GAIN(ygain, ol)},
    {"ycl:", Kind::Int8, GAIN(ygain, cl)},     {"yel:", Kind::Int16, GAIN(ygain, el)},
    {"ysr:", Kind::Int8, GAIN(ygain, sr)},     {"ydc:", Kind::Int8, GAIN(ygain, dc)},
    {"ypadv:", Kind::Int8, FIELD(ypadv)},      {"ypoff:", Kind::Int8, FIELD(ypoff)},
    {"zkp:", Kind::Int16, GAIN(zgain, kp)},    {"zkd:", Kind::Int16, GAIN(zgain, kd)},
    {"zki:", Kind::Int16, GAIN(zgain, ki)},    {"zil:", Kind::Int16, GAIN(zgain, il)},
    {"zol:", Kind::Int8, GAIN(zgain, ol)},     {"zcl:", Kind::Int8, GAIN(zgain, cl)},
    {"zel:", Kind::Int16, GAIN(zgain, el)},    {"zsr:", Kind::Int8, GAIN(zgain, sr)},
    {"zdc:", Kind::Int8, GAIN(zgain, dc)},     {"zpadv:", Kind::Int8, FIELD(zpadv)},
    {"zpoff:", Kind::Int8, FIELD(zpoff)},      {"maxang:", Kind::Real, FIELD(maxang)},
    {"comport:", Kind::Text, FIELD(comport)},  {"xiotype:", Kind::Int8, FIELD(xiotype)},
    {"yiotype:", Kind::Int8, FIELD(yiotype)},  {"ziotype:", Kind::Int8, FIELD(ziotype)},
};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
static_assert(kKeyCount == 58);

#undef FIELD
#undef GAIN

int FindKey(const char* token) {
  for (int i = 0; i < kKeyCount; ++i) {
    if (std::strcmp(token, kKeys[i].name) == 0) return i;
  }
  return -1;
}

// Reads the value of one key into its field; false when no value of its kind stands next.
// Narrow integer fields keep the low-order bits of the integer read.
bool ReadValue(TokenReader& reader, const Key& key, MachineConfig& config) {
  char* field = reinterpret_cast<char*>(&config) + key.offset;
  int32_t integer = 0;
  float real = 0.0f;
  switch (key.kind) {
    case Kind::Int8: {
      if (!reader.ReadInt(integer)) return false;
      uint8_t low = static_cast<uint8_t>(integer);
      std::memcpy(field, &low, sizeof low);
      return true;
    }
    case Kind::Int16: {
      if (!reader.ReadInt(integer)) return false;
      int16_t low = static_cast<int16_t>(static_cast<uint16_t>(integer));
      std::memcpy(field, &low, sizeof low);
      return true;
    }
    case Kind::Int32:
      if (!reader.ReadInt(integer)) return false;
      std::memcpy(field, &integer, sizeof integer);
      return true;
    case Kind::Real:
      if (!reader.ReadReal(real)) return false;
      std::memcpy(field, &real, sizeof real);
      return true;
    case Kind::Text:
      return reader.ReadText(field, sizeof config.comport);
  }
  return false;
}

// The value of "units:"; false, with a message, when it names no unit the console knows.
bool ReadUnits(TokenReader& reader, MachineConfig& config) {
  char value[16] = {};
  bool read = reader.ReadText(value, sizeof value);
  if (read && std::strcmp(value, "inch") == 0) {
    config.units = kUnitInch;
    return true;
  }
  if (read && std::strcmp(value, "mm") == 0) {
    config.units = kUnitMm;
    return true;
  }
  SimpleMsgBox(read ? "TANDO.INI: \"units:\" must be inch or mm" : "TANDO.INI: \"units:\" has no value");
  return false;
}

// Why a key's value could not be taken, naming the key; next is what stood after it.
std::string ValueProblem(const Key& key, std::string_view next) {
  const std::string name = std::string("\"") + key.name + "\"";
  if (next.empty()) return name + " has no value";
  if (key.kind == Kind::Text) {
    if (next.find('\0') != std::string_view::npos) return name + " holds a zero byte";
    return name + " takes a port name of at most " + std::to_string(sizeof MachineConfig{}.comport - 1) +
           " characters, not one of " + std::to_string(next.size());
  }
  constexpr size_t kQuoted = 24;  // characters of a bad value shown
  std::string shown(next.substr(0, kQuoted));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < ' ' || c == '"') c = '?';
  }
  if (next.size() > kQuoted) shown += "...";
  const char* wanted = key.kind == Kind::Real ? " takes a number, not \"" : " takes a whole number (32 bits at most), not \"";
  return name + wanted + shown + "\"";
}

// The keys not seen: one, a few, or the first few and how many more.
std::string MissingProblem(const bool* present) {
  constexpr int kNamed = 3;
  std::string names;
  int missing = 0;
  for (int i = 0; i < kKeyCount; ++i) {
    if (present[i]) continue;
    if (++missing <= kNamed) names += std::string(missing > 1 ? ", \"" : "\"") + kKeys[i].name + "\"";
  }
  if (missing == 1) return names + " is missing";
  if (missing <= kNamed) return names + " are missing";
  return names + " and " + std::to_string(missing - kNamed) + " more keys are missing";
}

}  // namespace

int ReadMachineConfig(MachineConfig& config, const char* path, std::string* problem) {
  if (problem) problem->clear();
  TokenReader reader;
  if (!reader.Load(path)) {
    SimpleMsgBox("Could not find TANDO.INI");
    return -1;
  }
  bool present[kKeyCount] = {};
  int failed = -1;             // the key whose value could not be read, if any
  std::string_view failedAt;   // what stood there
  char token[TokenReader::kMaxToken + 1];
  TokenReader::Token kind;
  while ((kind = reader.Next(token)) != TokenReader::Token::End) {
    if (kind == TokenReader::Token::Refused) continue;  // too long to be a key
    if (std::strcmp(token, "units:") == 0) {
      if (!ReadUnits(reader, config)) return -2;
      continue;
    }
    int key = FindKey(token);
    if (key < 0) continue;  // a comment word
    const std::string_view next = reader.PeekRun();
    if (!ReadValue(reader, kKeys[key], config)) {
      // A port name that cannot be taken whole is never opened cut or stale.
      if (kKeys[key].kind == Kind::Text) present[key] = false;
      failed = key;
      failedAt = next;
      break;  // reading stops here; keys seen before keep their values
    }
    present[key] = true;
  }
  for (int i = 0; i < kKeyCount; ++i) {
    if (present[i]) continue;
    if (problem) *problem = failed >= 0 ? ValueProblem(kKeys[failed], failedAt) : MissingProblem(present);
    return -2;
  }
  return 0;
}
