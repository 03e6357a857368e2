/*
 * Applies setting changes one at a time under the mutex, deriving both levels from the three
 * settings instead of storing them.
 */
#include "simulator/model/gpio.h"

namespace tolvexsim::model {

GpioLevels Gpio::read() const {
    std::lock_guard lock(mutex_);
    return {outputs(), inputs()};
}

uint8_t Gpio::change(uint8_t Gpio::*setting, uint8_t value) {
    std::lock_guard lock(mutex_);
    const uint8_t before = inputs();
    this->*setting = value;
    // Inputs going from 0x01 to 0x03 return 0x02; falling lines are not reported.
    return static_cast<uint8_t>(inputs() & ~before);
}

}  // namespace tolvexsim::model
