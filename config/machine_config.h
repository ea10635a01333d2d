// The machine's description, read once at start-up from "tando.ini" and "tando.tll".
// Lengths in the machine's length unit (whatever the scales count in), velocities per
// second, accelerations per second^2, scales in encoder counts per length unit.
#ifndef CONFIG_MACHINE_CONFIG_H
#define CONFIG_MACHINE_CONFIG_H

#include <cstdint>
#include <string>

enum Axis { AxisX = 0, AxisY = 1, AxisZ = 2 };

// The length unit the scales count in, from the optional key "units:". Unnamed when the
// key is absent: programs are then read in whatever unit the machine has.
enum LengthUnit : uint8_t { kUnitUnnamed = 0, kUnitInch = 1, kUnitMm = 2 };

// Handed to ServoSetGain in this order.
struct GainGroup {
  int16_t kp, kd, ki, il;
  uint8_t ol, cl;
  int16_t el;
  uint8_t sr, dc;
};

struct MachineConfig {
  char comport[256];           // port for VekInit: "SIM" or a serial device path; at most 255 characters
  uint8_t xaxis, yaxis, zaxis; // controller addresses
  int32_t bufsize;             // path points kept queued in the controllers
  int32_t pfreq;               // path points per second (30, 60 or 120)
  float xaccel, yaccel, zaccel;
  float xscale, yscale, zscale;
  float xmaxvel, ymaxvel, zmaxvel;
  float maxPathFeed;           // derived at start-up: largest maximum velocity
  float xmin, ymin, zmin, xmax, ymax, zmax;  // travel limits, machine coordinates
  GainGroup xgain, ygain, zgain;
  float pathAccel;             // derived at start-up: smallest acceleration
  float maxang;                // path corner tolerance, degrees
  uint8_t xpadv, ypadv, zpadv; // phase advance; 0 = no phasing, servo off with stop byte 2
  uint8_t xpoff, ypoff, zpoff; // phase offset
  uint8_t xiotype, yiotype, ziotype;  // I/O control byte
  LengthUnit units;            // "units:" (optional): inch or mm
};

// The fields of one axis, for code that loops over X, Y, Z.
struct AxisConfig {
  uint8_t addr;
  float scale, accel, maxvel, min, max;
  const GainGroup* gain;
  uint8_t padv, poff, iotype;
};
// Inline: block execution asks for it on every move.
inline AxisConfig AxisOf(const MachineConfig& config, int axis) {
  switch (axis) {
    case AxisX:
      return {config.xaxis, config.xscale, config.xaccel, config.xmaxvel, config.xmin,
              config.xmax, &config.xgain, config.xpadv, config.xpoff, config.xiotype};
    case AxisY:
      return {config.yaxis, config.yscale, config.yaccel, config.ymaxvel, config.ymin,
              config.ymax, &config.ygain, config.ypadv, config.ypoff, config.yiotype};
    default:
      return {config.zaxis, config.zscale, config.zaccel, config.zmaxvel, config.zmin,
              config.zmax, &config.zgain, config.zpadv, config.zpoff, config.ziotype};
  }
}

// Tool lengths of tools 1..20; entry k is tool k + 1.
struct ToolLengthTable {
  float length[20];
};

// Result 0: all 58 keys read ("units:" may stand among them); -1: file cannot be opened
// ("Could not find TANDO.INI" shown); -2: the file ended, or a value failed to read, before every key was seen, or "units:"
// named neither inch nor mm (shown). On -2, problem (when given) names the key and what
// was wrong with it, for the operator: "\"comport:\" has no value", "\"xkp:\" is missing";
// empty when a message already said it ("units:").
int ReadMachineConfig(MachineConfig& config, const char* path = "tando.ini", std::string* problem = nullptr);
// Result 0: 20 entries read; -1: cannot be opened ("Could not find TANDO.TLL" shown);
// -2: fewer than 20 complete entries.
int ReadToolLengths(ToolLengthTable& tools, const char* path = "tando.tll");

#endif
