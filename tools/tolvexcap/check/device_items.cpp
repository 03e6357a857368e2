// The lens's auto focus and the camera's device I/O: registers, GPIO lines,
// the permanent buffer and the serial port. Reads only, unless the user
// allows writes with --write-device; what a write changes is put back.

#include <cstring>

#include "simulator/tolvexsim_errors.h"
#include "tools/tolvexcap/check/run.h"

namespace tolvexcap::check {

// Tests the lens's auto focus and then the camera's registers, GPIO lines, permanent buffer and
// serial port. Both functions add items to the Run and work on the handle it holds. The reading
// items come first; the writing ones return skipped when write_device is off, so they still appear
// in the report. The register, GPIO and permanent buffer writes follow one pattern: read the
// present state, write a test value, read again, put the state back and only then give the
// outcome.
void check_focus(Run& run) {
    const Server& server = run.server();
    run.item("focus", "an auto-focus run", {{"open", "sensor"}, "", true}, [&] {
        const float before = run.property(FOCUS);
        // Covers every way out, including a failed wait. The run is stopped first, because one
        // still going could move the lens again after the old focus is set.
        const Undo restore([&] {
            VARIANT_BOOL ok = 0;
            server->AutoFocusStop(run.handle(), &ok);
            server->SetProperty(run.handle(), FOCUS, before, static_cast<TOLVEX_PROP_FLAG>(0), &ok);
        });
        const FormatKept kept(run);
        const TOLVEX_IMAGE_FORMAT_COM image = run.set_format(run.working_format(PF_8), 0);
        VARIANT_BOOL ok = 0;
        // The focus window is the middle half of the picture in each direction: an image of 1280 x
        // 1024 gives a corner at 320, 256 and a size of 640 x 512.
        server->AutoFocusStart(run.handle(), image.width / 4, image.height / 4, image.width / 2, image.height / 2, 0, 0,
                               0, &ok);
        run.sdk(ok, "AutoFocusStart");
        server->AutoFocusWait(run.handle(), 20000, &ok);
        run.sdk(ok, "AutoFocusWait");
        float progress = 0;
        server->AutoFocusQueryProgress(run.handle(), &progress, &ok);
        run.sdk(ok, "AutoFocusQueryProgress");
        // A wait that returns successfully is not enough; the progress also has to stand at
        // exactly 100.
        if (progress != 100) return failed("100% done after the wait", text("%g%%", progress));
        return passed(text("focus %g after the run (was %g)", run.property(FOCUS), before));
    });
}

// Adds three items that only read and four that write. The options are looked up once here, and
// each writing item tests writes before its first call to the camera.
void check_device_io(Run& run) {
    const Server& server = run.server();
    const bool writes = run.options().write_device;
    const std::string no_writes = "writes need --write-device";
    run.item("device I/O", "read registers", {{"open"}, "", true}, [&] {
        long values[64] = {};  // room to spare for an SDK that writes more than asked
        VARIANT_BOOL ok = 0;
        server->ReadRegister(run.handle(), 0, 8, values, &ok);
        run.sdk(ok, "ReadRegister");
        return passed(text("registers 0 to 7: 0x%lX 0x%lX 0x%lX 0x%lX ...", static_cast<unsigned long>(values[0]),
                           static_cast<unsigned long>(values[1]), static_cast<unsigned long>(values[2]),
                           static_cast<unsigned long>(values[3])));
    });
    run.item("device I/O", "read the GPIO lines", {{"open"}, "", true}, [&] {
        unsigned char outputs = 0, inputs = 0;
        VARIANT_BOOL ok = 0;
        server->GpioRead(run.handle(), &outputs, &inputs, &ok);
        run.sdk(ok, "GpioRead");
        return passed(text("outputs 0x%02X, inputs 0x%02X", outputs, inputs));
    });
    run.item("device I/O", "read the permanent buffer", {{"open"}, "", true}, [&] {
        LowBuffer bytes(4096);
        VARIANT_BOOL ok = 0;
        server->PermanentBufferRead(run.handle(), bytes.address(), 0, 64, &ok);
        run.sdk(ok, "PermanentBufferRead");
        return passed("64 bytes from offset 0");
    });
    run.item("device I/O", "write a register and put it back", {{"open"}, "", true}, [&] {
        if (!writes) return skipped(no_writes);
        // The first scratch register of the simulated camera's map.
        const long address = 0x20;
        // read starts at 0, which differs from the test value, so a call that leaves it untouched
        // shows up as a mismatch.
        long before = 0, wrote = 0x5A5A0001, read = 0;
        VARIANT_BOOL ok = 0;
        server->ReadRegister(run.handle(), address, 1, &before, &ok);
        run.sdk(ok, "ReadRegister");
        server->WriteRegister(run.handle(), address, 1, &wrote, &ok);
        run.sdk(ok, "WriteRegister");
        server->ReadRegister(run.handle(), address, 1, &read, &ok);
        // Put back before the comparison, so that a mismatch does not return with the test value
        // still in the register.
        server->WriteRegister(run.handle(), address, 1, &before, &ok);
        run.sdk(ok, "WriteRegister (putting it back)");
        if (read != wrote)
            return failed(text("0x%lX read back", static_cast<unsigned long>(wrote)),
                          text("0x%lX", static_cast<unsigned long>(read)));
        return passed(text("register 0x%lX written, read back and put back", address));
    });
    run.item("device I/O", "drive a GPIO line and put it back", {{"open"}, "", true}, [&] {
        if (!writes) return skipped(no_writes);
        unsigned char outputs = 0, inputs = 0;
        VARIANT_BOOL ok = 0;
        // The output levels read here are what the line is set back to at the end.
        server->GpioRead(run.handle(), &outputs, &inputs, &ok);
        run.sdk(ok, "GpioRead");
        // Line 7: line 0 is the trigger input.
        server->GpoSelect(run.handle(), 0x80, &ok);
        // The mask 0x80 is bit 7 alone, and the same mask serves to select the line, configure it
        // and drive it high.
        run.sdk(ok, "GpoSelect");
        server->GpioConfigure(run.handle(), 0x80, &ok);
        run.sdk(ok, "GpioConfigure");
        server->GpioWrite(run.handle(), 0x80, &ok);
        run.sdk(ok, "GpioWrite");
        unsigned char driven = 0, seen = 0;
        server->GpioRead(run.handle(), &driven, &seen, &ok);
        run.sdk(ok, "GpioRead");
        // Undone in the opposite order to the set-up: first the levels read at the start, then the
        // configuration and the selection, both to 0.
        server->GpioWrite(run.handle(), outputs, &ok);
        server->GpioConfigure(run.handle(), 0, &ok);
        server->GpoSelect(run.handle(), 0, &ok);
        run.sdk(ok, "GpoSelect (putting it back)");
        return passed(text("line 7 driven high: outputs 0x%02X, inputs 0x%02X", driven, seen));
    });
    run.item("device I/O", "write the permanent buffer and put it back", {{"open"}, "", true}, [&] {
        if (!writes) return skipped(no_writes);
        LowBuffer before(16), wrote(16), read(16);
        // The bytes run from 0xC0 to 0xCF, all different, so shifted or repeated bytes are noticed
        // as well as lost ones.
        for (int i = 0; i < 16; ++i) wrote.data()[i] = static_cast<unsigned char>(0xC0 + i);
        // The last 16 of 4096 bytes, starting at 4080.
        const long offset = 4096 - 16;
        VARIANT_BOOL ok = 0;
        server->PermanentBufferRead(run.handle(), before.address(), offset, 16, &ok);
        run.sdk(ok, "PermanentBufferRead");
        server->PermanentBufferWrite(run.handle(), wrote.address(), offset, 16, &ok);
        run.sdk(ok, "PermanentBufferWrite");
        server->PermanentBufferRead(run.handle(), read.address(), offset, 16, &ok);
        // The old bytes go back before memcmp judges the ones read, so a mismatch leaves the
        // buffer as it was found too.
        server->PermanentBufferWrite(run.handle(), before.address(), offset, 16, &ok);
        run.sdk(ok, "PermanentBufferWrite (putting it back)");
        if (std::memcmp(read.data(), wrote.data(), 16) != 0) return failed("the 16 bytes read back", "others");
        return passed(text("16 bytes at offset %ld written, read back and put back", offset));
    });
    run.item("device I/O", "the serial port", {{"open"}, "", true}, [&] {
        if (!writes) return skipped(no_writes);
        LowBuffer message(8), received(64);
        // Six letters, a carriage return and a line feed make 8 bytes; the terminating zero is not
        // sent.
        std::memcpy(message.data(), "tolvex\r\n", 8);
        VARIANT_BOOL ok = 0;
        server->Rs232Transmit(run.handle(), message.address(), 8, &ok);
        run.sdk(ok, "Rs232Transmit");
        server->Rs232Receive(run.handle(), received.address(), 64, &ok);
        // A timeout is the normal answer when nothing is wired to send the bytes back, so it
        // passes on the strength of the transmission. Any other error goes on to run.sdk below.
        if (!ok && run.server().last_error(run.handle()) == tolvexsim::ERR_TIMEOUT)
            return passed("8 bytes sent; nothing came back (no loop-back on this port)");
        run.sdk(ok, "Rs232Receive");
        // Other bytes pass as well, because what is connected to the port is not known; only the
        // text tells the two cases apart.
        return passed(std::memcmp(received.data(), "tolvex\r\n", 8) == 0 ? "8 bytes sent and received back"
                                                                         : "8 bytes sent; other bytes received");
    });
}

}  // namespace tolvexcap::check
