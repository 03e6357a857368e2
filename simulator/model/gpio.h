// A camera's eight general-purpose lines. Each line's output driver is wired
// back to the input of the same line, as on a bench camera's loopback plug:
//
//   GpioWrite    value ──┐
//   GpoSelect   select ──┴─ AND ─► output level ──┬─► GpioRead (outputs)
//   GpioConfigure  driver enable ─────────────────┴─ AND ─► input level ─► GpioRead (inputs)
//
// A line that is not selected is held low (it is left to the camera's strobe,
// idle here); a line whose driver is off floats and its input reads low
// (nothing else is connected). Everything is off after the camera opens.
// Input line 0 is the hardware trigger input: a rising edge there fires the
// camera's hardware trigger.
#pragma once

#include <cstdint>
#include <mutex>

namespace tolvexsim::model {

struct GpioLevels {
    uint8_t outputs;
    uint8_t inputs;
};

class Gpio {
public:
    static constexpr uint8_t kTriggerInput = 0x01;

    // Each change returns the input lines that went from low to high.
    uint8_t write(uint8_t values) { return change(&Gpio::values_, values); }
    uint8_t select(uint8_t lines) { return change(&Gpio::selected_, lines); }
    uint8_t configure(uint8_t drivers) { return change(&Gpio::drivers_, drivers); }
    GpioLevels read() const;

private:
    uint8_t change(uint8_t Gpio::*setting, uint8_t value);
    uint8_t outputs() const { return values_ & selected_; }
    uint8_t inputs() const { return outputs() & drivers_; }

    mutable std::mutex mutex_;
    uint8_t values_ = 0;
    uint8_t selected_ = 0;
    uint8_t drivers_ = 0;
};

}  // namespace tolvexsim::model
