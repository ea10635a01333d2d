// The simulated plant: each axis follows its command with a first-order lag, as a well-tuned
// servo does, and has a home switch at a set place. Freestanding like the core: "SIM", the
// device emulator and the firmware image for the emulated board all run it.
//
//   actual += (commanded - actual) * (1 - e^(-1/4))   each servo tick with the servo on
//
// The time constant is 4 ticks (about 2 ms): at v counts per tick the following error is
// about 3.5 v, however slow the motion. Once the command stands (no trajectory runs), the
// axis settles onto it within half a count.
#ifndef CONTROLLER_SIM_PLANT_SIM_PLANT_H
#define CONTROLLER_SIM_PLANT_SIM_PLANT_H

#include <stdint.h>

#include "controller/core/plant.h"
#include "controller/core/protocol.h"

namespace ctl {

struct SimAxisSetup {
  int32_t startCounts = 0;         // power-on position
  int32_t switchCounts = 2000;     // the switch is on beyond this place:
  bool switchBelow = false;        // above it, or below it when set
  bool switchPresent = true;       // false: the input never changes
  bool takesDrive = false;         // the servo loop runs as for a PWM axis (its output is not
                                   // modelled: the lag follows the command)
};

class SimPlant final : public Plant {
 public:
  // instant: the axis is where it is commanded at once, with no following error.
  void begin(const SimAxisSetup* axes, int count, bool instant);

  void output(int axis, const PlantOutput& out) override;
  PlantInput input(int axis) override { return PlantInput{axes_[axis].actual, switchInput(axes_[axis])}; }
  bool enabled() override { return enabled_; }
  bool setHomeSwitch(int axis, uint8_t flags, int32_t place) override;
  bool takesDrive(int axis) const override { return axes_[axis].takesDrive; }

  // Faults and views.
  void setEnabled(bool on) { enabled_ = on; }
  bool enableInput() const { return enabled_; }
  void setBlocked(int axis, bool blocked) { axes_[axis].blocked = blocked; }  // the axis stalls
  void setSwitchPresent(int axis, bool present);
  // No tick would move the axis: the servo is off, it is blocked, or it has settled.
  bool settled(int axis) const;
  int64_t minActual(int axis) const { return axes_[axis].minActual; }  // Q16, since begin or
  int64_t maxActual(int axis) const { return axes_[axis].maxActual; }  // resetExtents
  void resetExtents();

 private:
  struct Axis {
    int64_t actual = 0, commanded = 0;  // Q16 counts
    bool servoOn = false, blocked = false;
    int32_t switchCounts = 0;
    bool switchBelow = false, switchPresent = true, frozenSwitch = false, takesDrive = false;
    int64_t minActual = 0, maxActual = 0;
  };
  static bool switchInput(const Axis& a);

  Axis axes_[kMaxAxes];
  int count_ = 0;
  bool instant_ = false;
  bool enabled_ = true;
};

}  // namespace ctl

#endif
