// SPDX-License-Identifier: Apache-2.0
#include "controller/stm32/dc_drive.h"

namespace stm32 {

namespace {
constexpr uint32_t kInputFilter = 3;  // 8 samples at the timer clock: ignores short spikes
}

void DcDrive::begin(const TimerChannel& pwm, Pin dir, const EncoderTimer& enc, bool invertDir,
                    uint32_t timerHz, uint32_t pwmHz) {
  pwm_ = pwm;
  dir_ = dir;
  enc_ = enc;
  invertDir_ = invertDir;
  period_ = timerHz / pwmHz;
  if (period_ < 2) period_ = 2;
  // A 16-bit reload register holds period_ - 1, so 65536 is the longest period; 100 MHz at 20 kHz
  // gives 5000.
  if (period_ > 65536) period_ = 65536;

  dir_.output(invertDir_);
  Tim& t = pwm_.tim();
  t.CR1 = 0;
  t.PSC = 0;
  t.ARR = period_ - 1;
  t.CCR1 = 0;
  t.CCMR1 = tim::CCMR1_OC1M_PWM1 | tim::CCMR1_OC1PE;  // duty changes at the period's end
  t.CCER = tim::CCER_CC1E;
  if (pwm_.advanced) t.BDTR = tim::BDTR_MOE;
  // Loads the preloaded zero duty into the active compare register, so the first period starts
  // with the output off.
  t.EGR = tim::EGR_UG;
  t.CR1 = tim::CR1_ARPE | tim::CR1_CEN;
  pwm_.pin.alternate(pwm_.af);

  Tim& e = enc_.tim();
  e.CR1 = 0;
  e.SMCR = tim::SMCR_ENCODER_BOTH;
  e.CCMR1 = tim::CCMR1_CC1S_TI1 | tim::CCMR1_CC2S_TI2 | tim::CCMR1_IC1F(kInputFilter) |
            tim::CCMR1_IC2F(kInputFilter);
  e.CCER = 0;  // both inputs non-inverted
  // The full 16-bit range makes the counter wrap at 2^16, as the signed difference in EncoderCount
  // needs.
  e.ARR = 0xFFFF;
  e.CNT = 0;
  e.CR1 = tim::CR1_CEN;
  enc_.a.alternate(enc_.af, Pull::Up);
  enc_.b.alternate(enc_.af, Pull::Up);
  count_.reset(0, 0);
}

void DcDrive::drive(int32_t out, int32_t fullScale) {
  if (fullScale <= 0) fullScale = 1;
  const bool reverse = out < 0;
  // Widened before negation, since INT32_MIN has no positive int32_t.
  const uint64_t magnitude = static_cast<uint64_t>(reverse ? -static_cast<int64_t>(out) : out);
  uint64_t duty = magnitude * period_ / static_cast<uint64_t>(fullScale);
  // A duty equal to period_ lies beyond ARR and keeps the output high throughout; with period
  // 5000, -300 of 1000 gives 1500 in reverse.
  if (duty > period_) duty = period_;
  dir_.write(reverse != invertDir_);
  pwm_.tim().CCR1 = static_cast<uint32_t>(duty);
}

int32_t DcDrive::readPosition() { return count_.update(static_cast<uint16_t>(enc_.tim().CNT)); }

// Rebases on the present counter, so earlier motion is not added to the new position.
void DcDrive::setPosition(int32_t counts) { count_.reset(static_cast<uint16_t>(enc_.tim().CNT), counts); }

}  // namespace stm32
