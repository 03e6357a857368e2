// GPIO, registers, permanent buffer and serial port.

#include <chrono>

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/model/device_io.h"
#include "simulator/model/permanent_buffer.h"

using namespace tolvexsim;

namespace {

// A change of the GPIO lines; a rising edge on the trigger input fires the
// camera's hardware trigger.
template <class Change>
BOOL change_gpio(TOLVEX_HANDLE camera, Change&& change) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // change() runs first and returns a mask of lines, which is tested here for the trigger
        // input alone, so edges on other lines have no further effect. The trigger fires only
        // after the GPIO call has returned, within the same with_camera body.
        if (change(c.part<model::DeviceIo>().gpio) & model::Gpio::kTriggerInput) c.fire_hardware_trigger();
        return TRUE;
    });
}

// The key under which the permanent buffer is stored. Reading and writing both take it from here,
// so that a camera finds its own data again; changing the conversion in one place only would
// separate them.
uint32_t serial_of(const model::Camera& c) { return static_cast<uint32_t>(c.description().serial); }

}  // namespace

extern "C" {

BOOL TolvexGpioRead(TOLVEX_HANDLE camera, UCHAR* gpoValues, UCHAR* gpiValues) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // Both pointers are checked before either is written, so a call with one null pointer
        // leaves the other output untouched.
        needs(gpoValues), needs(gpiValues);
        // One read() supplies both bytes, so outputs and inputs come from the same result and not
        // from two separate calls.
        const model::GpioLevels levels = c.part<model::DeviceIo>().gpio.read();
        *gpoValues = levels.outputs;
        *gpiValues = levels.inputs;
        return TRUE;
    });
}

BOOL TolvexGpioWrite(TOLVEX_HANDLE camera, UCHAR gpoValues) {
    return change_gpio(camera, [&](model::Gpio& g) { return g.write(gpoValues); });
}

// Selecting and configuring go through change_gpio just as writing does, so a trigger edge that
// either of them reports also fires the hardware trigger.
BOOL TolvexGpoSelect(TOLVEX_HANDLE camera, UCHAR gpoEnable) {
    return change_gpio(camera, [&](model::Gpio& g) { return g.select(gpoEnable); });
}

BOOL TolvexGpioConfigure(TOLVEX_HANDLE camera, UCHAR enableOutput) {
    return change_gpio(camera, [&](model::Gpio& g) { return g.configure(enableOutput); });
}

BOOL TolvexReadRegister(TOLVEX_HANDLE camera, LONG address, LONG numReg, LONG* values) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // LONG is 32 bits wide on Windows, so the cast changes the pointer's type and not the
        // layout. Address and count are passed on as given; a code other than ERR_NONE from the
        // register file becomes the call's failure through check().
        check(c.part<model::DeviceIo>().registers.read(address, numReg, reinterpret_cast<int32_t*>(needs(values))));
        return TRUE;
    });
}

BOOL TolvexWriteRegister(TOLVEX_HANDLE camera, LONG address, LONG numReg, const LONG* values) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        check(c.part<model::DeviceIo>().registers.write(address, numReg,
                                                        reinterpret_cast<const int32_t*>(needs(values))));
        return TRUE;
    });
}

BOOL TolvexPermanentBufferRead(TOLVEX_HANDLE camera, void* buffer, LONG offset, LONG length) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // needs(buffer) is evaluated before the call it is an argument of, so a null buffer gives
        // ERR_NULL_POINTER whatever the offset and length are, even for a length of 0.
        check(
            model::read_permanent_buffer(model::system_permanent_store(), serial_of(c), offset, length, needs(buffer)));
        return TRUE;
    });
}

BOOL TolvexPermanentBufferWrite(TOLVEX_HANDLE camera, const void* buffer, LONG offset, LONG length) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        check(model::write_permanent_buffer(model::system_permanent_store(), serial_of(c), offset, length,
                                            needs(buffer)));
        return TRUE;
    });
}

BOOL TolvexRs232Transmit(TOLVEX_HANDLE camera, const void* data, LONG length) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        check(c.part<model::DeviceIo>().serial.transmit(needs(data), length));
        return TRUE;
    });
}

// Returns the number of bytes received (at most 4096, the port's queue), 0
// when nothing came within the port's time-out (register 0x10).
BOOL TolvexRs232Receive(TOLVEX_HANDLE camera, void* data, LONG maxLength) {
    // BOOL is an int, so it can carry a byte count: 12 bytes received return 12, not TRUE. Callers
    // must therefore test for nonzero and not compare with TRUE.
    return with_camera(camera, FALSE, [&](model::Camera& c) -> BOOL {
        needs(data);
        // This has to come before the cast to size_t below, where a length of -1 would turn into a
        // huge one.
        if (maxLength <= 0) fail(ERR_INVALID_ARGUMENT);
        model::DeviceIo& io = c.part<model::DeviceIo>();
        // The time-out is read from the register on each call, so a new value written there
        // applies from the next receive on.
        const std::chrono::milliseconds timeout(io.registers.value(model::RegisterFile::kSerialTimeout));
        const size_t received = io.serial.receive(data, static_cast<size_t>(maxLength), timeout);
        // An empty receive is reported as a failure, so that the last error tells a caller who got
        // 0 that the wait ran out.
        if (!received) fail(ERR_TIMEOUT);
        return static_cast<BOOL>(received);
    });
}

}  // extern "C"
