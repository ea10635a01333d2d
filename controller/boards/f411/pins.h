// SPDX-License-Identifier: Apache-2.0
// The Black Pill's pins as the controller uses them (docs/controller.md has the table
// for wiring). Inputs have pull-ups and are active low: a switch closes to ground.
//
//   axis  STEP/PWM         DIR   ENABLE  HOME  ENCODER A/B
//   X     PA8  TIM1 CH1    PB12  PA3     PB0   PA6/PA7   TIM3
//   Y     PA2  TIM9 CH1    PB13  PA4     PB1   PB6/PB7   TIM4
//   Z     PB9  TIM11 CH1   PB14  PA5     PB10  PA15/PB3  TIM2
//
//   USART1 TX PA9, RX PA10, RS-485 driver enable PA1; enable/e-stop input PB15 (closed
//   to ground = run); address pins PB4, PB5; LED PC13.
#ifndef CONTROLLER_BOARDS_F411_PINS_H
#define CONTROLLER_BOARDS_F411_PINS_H

#include "controller/stm32/dc_drive.h"
#include "controller/stm32/gpio.h"
#include "controller/stm32/regs.h"
#include "controller/stm32/step_generator.h"

namespace pins {

using stm32::Pin;
using stm32::Port;

struct AxisPins {
  stm32::TimerChannel step;  // step pulses, or the H-bridge's PWM
  Pin dir;
  Pin enable;                // drive enable output, high = on
  Pin home;                  // home switch input, low = on the switch
  stm32::EncoderTimer encoder;
};

inline constexpr AxisPins kAxes[3] = {
    {{stm32::TIM1, {Port::A, 8}, 1, stm32::irq::TIM1_UP_TIM10, true}, {Port::B, 12}, {Port::A, 3},
     {Port::B, 0}, {stm32::TIM3, {Port::A, 6}, {Port::A, 7}, 2}},
    {{stm32::TIM9, {Port::A, 2}, 3, stm32::irq::TIM1_BRK_TIM9, false}, {Port::B, 13}, {Port::A, 4},
     {Port::B, 1}, {stm32::TIM4, {Port::B, 6}, {Port::B, 7}, 2}},
    {{stm32::TIM11, {Port::B, 9}, 3, stm32::irq::TIM1_TRG_COM_TIM11, false}, {Port::B, 14}, {Port::A, 5},
     {Port::B, 10}, {stm32::TIM2, {Port::A, 15}, {Port::B, 3}, 1}},
};

inline constexpr Pin kDriverEnable{Port::A, 1};
inline constexpr Pin kEnableInput{Port::B, 15};
inline constexpr Pin kAddress0{Port::B, 4};
inline constexpr Pin kAddress1{Port::B, 5};
inline constexpr Pin kLed{Port::C, 13};

// Timer clocks to switch on for the pins above.
constexpr uint32_t kApb1Timers = stm32::rcc::APB1_TIM2 | stm32::rcc::APB1_TIM3 | stm32::rcc::APB1_TIM4;
constexpr uint32_t kApb2Timers = stm32::rcc::APB2_TIM1 | stm32::rcc::APB2_TIM9 | stm32::rcc::APB2_TIM11;

}  // namespace pins

#endif
