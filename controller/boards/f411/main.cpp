// SPDX-License-Identifier: Apache-2.0
// The Black Pill controller: the core driving three axes through step/dir or PWM with an
// encoder (settings.h), its home switches, the enable/e-stop input and the status LED.
//
// The LED blinks slowly until a request has been heard, then stays lit; it blinks fast
// while the enable input is open (every servo off).
#include "controller/boards/board.h"
#include "controller/boards/f411/pins.h"
#include "controller/boards/f411/settings.h"
#include "controller/boards/line_loop.h"
#include "controller/core/node.h"
#include "controller/core/plant.h"
#include "controller/stm32/dc_drive.h"
#include "controller/stm32/regs.h"
#include "controller/stm32/step_generator.h"
#include "controller/stm32/tick_timer.h"
#include "controller/stm32/usart_line.h"

namespace {

using settings::Drive;

stm32::StepGenerator g_steps[3];
stm32::DcDrive g_dc[3];

// The board's axes as the core sees them.
class BoardPlant final : public ctl::Plant {
 public:
  void output(int axis, const ctl::PlantOutput& out) override {
    const pins::AxisPins& p = pins::kAxes[axis];
    p.enable.write(out.servoOn);
    if (settings::kDrive[axis] == Drive::StepDir) {
      stm32::StepGenerator& g = g_steps[axis];
      // Half a step rounds to the nearer step; with the servo off nothing moves.
      g.setTarget(out.servoOn ? static_cast<int32_t>((out.commanded + 0x8000) >> 16) : g.position());
    } else {
      g_dc[axis].drive(out.servoOn ? out.drive : 0, 255);
    }
  }
  ctl::PlantInput input(int axis) override {
    const int32_t counts = settings::kDrive[axis] == Drive::StepDir ? g_steps[axis].position()
                                                                      : g_dc[axis].readPosition();
    return ctl::PlantInput{static_cast<int64_t>(counts) * 65536, !pins::kAxes[axis].home.read()};
  }
  bool enabled() override { return !pins::kEnableInput.read(); }
  bool takesDrive(int axis) const override { return settings::kDrive[axis] == Drive::DcEncoder; }
};

BoardPlant g_plant;
ctl::Node g_node;

void StartBursts() {
  for (int i = 0; i < 3; ++i)
    if (settings::kDrive[i] == Drive::StepDir) g_steps[i].onTick();
}

uint8_t BoardAddressOffset() {
  return static_cast<uint8_t>(3 * ((pins::kAddress0.read() ? 0 : 1) + (pins::kAddress1.read() ? 0 : 2)));
}

// LED: slow blink before the first request, lit after; fast blink while disabled.
void ShowState(uint32_t) {
  const uint32_t t = stm32::TickCount();
  bool on;
  if (pins::kEnableInput.read()) on = (t / 195) & 1;        // about 5 Hz
  else if (g_node.framesTaken() == 0) on = (t / 977) & 1;  // 1 Hz
  else on = true;
  board::SetLed(on);
}

}  // namespace

int main() {
  const uint32_t sysclk = board::Start();
  stm32::RCC().APB1ENR |= pins::kApb1Timers;
  stm32::RCC().APB2ENR |= pins::kApb2Timers;
  (void)stm32::RCC().APB2ENR;
  for (int i = 0; i < 3; ++i) {
    const pins::AxisPins& p = pins::kAxes[i];
    if (settings::kDrive[i] == Drive::StepDir) g_steps[i].begin(p.step, p.dir, false, sysclk);
    else g_dc[i].begin(p.step, p.dir, p.encoder, false, sysclk, settings::kPwmHz);
  }

  ctl::NodeConfig config;
  config.axes = 3;
  const uint8_t base = static_cast<uint8_t>(settings::kBaseAddress + BoardAddressOffset());
  for (int i = 0; i < 3; ++i) config.address[i] = static_cast<uint8_t>(base + i);
  g_node.begin(config, g_plant);

  static const stm32::Pin kDe = pins::kDriverEnable;
  stm32::StartLine(sysclk, 115200, &kDe);
  stm32::StartTickTimer(sysclk, StartBursts);
  for (;;) board::RunPass(g_node, ShowState);
}

// Interrupts of the step timers: each counts the pulses of its axis.
extern "C" void TIM1_UP_TIM10_IRQHandler() { g_steps[0].onUpdate(); }
extern "C" void TIM1_BRK_TIM9_IRQHandler() { g_steps[1].onUpdate(); }
extern "C" void TIM1_TRG_COM_TIM11_IRQHandler() { g_steps[2].onUpdate(); }

// After a fault: no more steps, no drive.
extern "C" void BoardSafeStop() {
  constexpr uint32_t kForceInactive = 4u << 4;  // channel 1 output low at once
  for (const pins::AxisPins& p : pins::kAxes) {
    p.step.tim().CCMR1 = kForceInactive;
    p.step.tim().CR1 = 0;
    p.enable.write(false);
  }
}
