// A camera's device I/O, kept with the camera (Camera::part<DeviceIo>()):
// its GPIO lines, register file and serial port. The permanent buffer is
// not here: it belongs to the camera's serial number, not to this opening.
#pragma once

#include "simulator/model/camera.h"
#include "simulator/model/gpio.h"
#include "simulator/model/registers.h"
#include "simulator/model/serial_port.h"

namespace tolvexsim::model {

struct DeviceIo {
    explicit DeviceIo(Camera& camera);

    Gpio gpio;
    RegisterFile registers;
    SerialPort serial;
};

}  // namespace tolvexsim::model
