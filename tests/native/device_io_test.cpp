/*
 * Exercises the GPIO port, the register file, the serial port and the permanent buffer of the
 * simulated camera, with no hardware and no disk. A test builds its own objects, so nothing
 * carries over to the next one; within a test the calls build on one another and their order
 * matters. Refused calls are followed by a look at the state, to show that they changed nothing.
 * The permanent buffer is reached through free functions that take a store, and a store in memory
 * stands in for the files so that failures can be switched on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "simulator/model/gpio.h"
#include "simulator/model/permanent_buffer.h"
#include "simulator/model/registers.h"
#include "simulator/model/serial_port.h"

namespace {

using namespace std::chrono_literals;
using namespace tolvexsim;
using namespace tolvexsim::model;

// write, select and configure return the mask of inputs that rose because of the call, while read
// gives the levels. An input is high only where the written value, the selection and the drivers
// all have its bit set.
TEST(Gpio, OutputsReachTheInputsOnlyWhenSelectedAndDriven) {
    Gpio gpio;
    EXPECT_EQ(gpio.write(0xFF), 0);  // nothing selected, nothing driven
    EXPECT_EQ(gpio.read().outputs, 0);
    EXPECT_EQ(gpio.select(0x0F), 0);  // selected but floating
    // The 0xFF written before anything was selected was kept: 0xFF & 0x0F shows up as 0x0F without
    // a second write.
    EXPECT_EQ(gpio.read().outputs, 0x0F);
    EXPECT_EQ(gpio.read().inputs, 0);
    EXPECT_EQ(gpio.configure(0x3C), 0x0C);  // drivers on lines 2-5: 2 and 3 rise
    EXPECT_EQ(gpio.read().inputs, 0x0C);
    EXPECT_EQ(gpio.write(0x05), 0);  // line 3 falls, line 2 stays
    EXPECT_EQ(gpio.read().outputs, 0x05);
    EXPECT_EQ(gpio.read().inputs, 0x04);
    EXPECT_EQ(gpio.write(0x0F), 0x08);  // line 3 rises again
}

TEST(Gpio, ATriggerPulseIsOneRisingEdgeOnTheTriggerInput) {
    Gpio gpio;
    gpio.select(Gpio::kTriggerInput);
    gpio.configure(Gpio::kTriggerInput);
    EXPECT_EQ(gpio.write(Gpio::kTriggerInput), Gpio::kTriggerInput);
    EXPECT_EQ(gpio.write(Gpio::kTriggerInput), 0);  // already high: no edge
    // The line has to fall before it can rise again. The falling write returns 0 because only
    // rising edges are reported.
    EXPECT_EQ(gpio.write(0), 0);
    EXPECT_EQ(gpio.write(Gpio::kTriggerInput), Gpio::kTriggerInput);
}

// The seven values fill registers 1 to 7 in this order; register 0 holds kVendor, which the caller
// does not pass. Register 2 is therefore 4242, which the test of refused accesses relies on.
RegisterFile make_registers() { return RegisterFile({0x0100, 4242, 0x0203, 0x0110, 2048, 1536, 12}); }

TEST(Registers, IdentityIsReadOnlyAndScratchKeepsWhatIsWritten) {
    RegisterFile registers = make_registers();
    int32_t identity[8] = {};
    ASSERT_EQ(registers.read(0, 8, identity), ERR_NONE);
    const int32_t expected[8] = {int32_t(RegisterFile::kVendor), 0x0100, 4242, 0x0203, 0x0110, 2048, 1536, 12};
    EXPECT_TRUE(std::equal(std::begin(identity), std::end(identity), expected));

    // -1 and INT32_MIN have the top bit set, so they would reveal a register that loses the sign
    // on its way in or out.
    const int32_t values[3] = {-1, 7, INT32_MIN};
    ASSERT_EQ(registers.write(RegisterFile::kScratch + 29, 3, values), ERR_NONE);  // the last three
    int32_t back[3] = {};
    ASSERT_EQ(registers.read(RegisterFile::kScratch + 29, 3, back), ERR_NONE);
    EXPECT_TRUE(std::equal(std::begin(back), std::end(back), values));
    EXPECT_EQ(registers.value(RegisterFile::kSerialTimeout), 200u);
}

// A block is checked as a whole before its first register is touched, so one bad register refuses
// the good ones beside it too.
TEST(Registers, RefusedAccessesTouchNothing) {
    RegisterFile registers = make_registers();
    const int32_t ones[4] = {1, 1, 1, 1};
    int32_t out[4] = {9, 9, 9, 9};
    // With address 1 and count INT32_MAX the sum does not fit in 32 bits; a bounds check that adds
    // the two would wrap to a negative end and let the block through.
    struct Case {
        const char* what;
        bool write;
        int32_t address, count;
        ErrorCode expected;
    } cases[] = {
        {"identity", true, 2, 1, ERR_READ_ONLY},
        {"reserved", true, 0x08, 1, ERR_READ_ONLY},
        {"scratch then past the end", true, RegisterFile::kCount - 2, 4, ERR_OUT_OF_RANGE},
        {"reserved below scratch", true, RegisterFile::kScratch - 1, 2, ERR_READ_ONLY},
        {"negative address", false, -1, 1, ERR_OUT_OF_RANGE},
        {"past the end", false, RegisterFile::kCount, 1, ERR_OUT_OF_RANGE},
        {"count overflows", false, 1, INT32_MAX, ERR_OUT_OF_RANGE},
        {"no registers", false, 0, 0, ERR_INVALID_ARGUMENT},
        {"negative count", true, RegisterFile::kScratch, -1, ERR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        const ErrorCode got =
            c.write ? registers.write(c.address, c.count, ones) : registers.read(c.address, c.count, out);
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // out still holds its starting 9, so no refused read wrote to it. The refused writes carried
    // ones, so a 1 in the registers below would betray a block that was stored in part before its
    // bad register was found.
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(registers.value(2), 4242u);
    EXPECT_EQ(registers.value(RegisterFile::kCount - 2), 0u);
    EXPECT_EQ(registers.value(RegisterFile::kScratch), 0u);
}

TEST(Registers, TheSerialTimeOutKeepsItsRange) {
    RegisterFile registers = make_registers();
    // The upper limit is inclusive: 10000 is taken, 10001 is not. value() returns an unsigned
    // number, so a stored -5 would read back as an enormous time-out.
    const int32_t too_long = 10001, longest = 10000, negative = -5;
    EXPECT_EQ(registers.write(RegisterFile::kSerialTimeout, 1, &too_long), ERR_OUT_OF_RANGE);
    EXPECT_EQ(registers.write(RegisterFile::kSerialTimeout, 1, &negative), ERR_OUT_OF_RANGE);
    EXPECT_EQ(registers.value(RegisterFile::kSerialTimeout), 200u);
    EXPECT_EQ(registers.write(RegisterFile::kSerialTimeout, 1, &longest), ERR_NONE);
    EXPECT_EQ(registers.value(RegisterFile::kSerialTimeout), 10000u);
}

// The port queues what is sent and hands it back, without keeping the borders between
// transmissions. Of the 6 + 5 = 11 bytes the first read takes 4, and the second gets the remaining
// 7 although it asks for 32.
TEST(SerialPort, EchoesInOrderAndInPieces) {
    SerialPort port;
    ASSERT_EQ(port.transmit("hello ", 6), ERR_NONE);
    ASSERT_EQ(port.transmit("world", 5), ERR_NONE);
    char first[4] = {}, rest[32] = {};
    EXPECT_EQ(port.receive(first, 4, 0ms), 4u);
    EXPECT_EQ(std::string(first, 4), "hell");
    EXPECT_EQ(port.receive(rest, sizeof rest, 0ms), 7u);
    EXPECT_EQ(std::string(rest, 7), "o world");
}

TEST(SerialPort, ReceiveTimesOutWhenNothingComesAndWakesWhenSomethingDoes) {
    SerialPort port;
    char byte = 0;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(port.receive(&byte, 1, 50ms), 0u);
    // The limit is 45 ms and not 50 so that a coarse timer ending the wait slightly early does not
    // fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 45ms);

    // The delay makes it likely that receive is already blocked when the byte arrives, which is
    // the wake-up under test. The result is the same if the byte comes first.
    std::thread sender([&] {
        std::this_thread::sleep_for(20ms);
        (void)port.transmit("x", 1);
    });
    EXPECT_EQ(port.receive(&byte, 1, 30s), 1u);  // returns on arrival, long before the time-out
    EXPECT_EQ(byte, 'x');
    // The thread uses port by reference, and destroying a std::thread that was not joined ends the
    // program.
    sender.join();
}

TEST(SerialPort, RefusesWhatDoesNotFitWhole) {
    SerialPort port;
    // One byte of room is left, so two bytes are refused. That the next single byte still fits
    // shows that the refused pair left nothing behind.
    std::vector<char> block(SerialPort::kQueueBytes - 1, 'a');
    ASSERT_EQ(port.transmit(block.data(), int32_t(block.size())), ERR_NONE);
    EXPECT_EQ(port.transmit("bc", 2), ERR_OUT_OF_RANGE);
    EXPECT_EQ(port.transmit("b", 1), ERR_NONE);
    EXPECT_EQ(port.transmit("b", 0), ERR_INVALID_ARGUMENT);
    // Ten bytes more than the queue holds, so that a queue that had grown past its limit would
    // show in the returned count.
    std::vector<char> back(SerialPort::kQueueBytes + 10);
    EXPECT_EQ(port.receive(back.data(), back.size(), 0ms), SerialPort::kQueueBytes);
    EXPECT_EQ(back[SerialPort::kQueueBytes - 1], 'b');
}

// A store in memory that can be told to fail or to hold a damaged file.
class MemoryStore : public PermanentStore {
public:
    // Damage is tested first and hides contents that are present. contents is written only when
    // Contents is returned, so the caller has to supply the erased state itself.
    Loaded load(uint32_t serial, PermanentContents& contents) override {
        if (damaged) return Loaded::Damaged;
        auto it = stored.find(serial);
        if (it == stored.end()) return Loaded::Nothing;
        contents = it->second;
        return Loaded::Contents;
    }
    // A refusal returns before the map is changed, so the previous contents survive a failed save.
    bool save(uint32_t serial, const PermanentContents& contents) override {
        if (refuse_saves) return false;
        stored[serial] = contents;
        return true;
    }
    std::map<uint32_t, PermanentContents> stored;
    bool refuse_saves = false;
    bool damaged = false;
};

TEST(PermanentBuffer, KeptPerSerialNumberAndErasedUntilWritten) {
    MemoryStore store;
    uint8_t erased[4] = {};
    // Nothing is stored for this serial number yet. The array starts as zeros, so the 0xFF bytes
    // must come from the read.
    ASSERT_EQ(read_permanent_buffer(store, 7, 100, 4, erased), ERR_NONE);
    EXPECT_EQ(erased[0], 0xFF);
    EXPECT_EQ(erased[3], 0xFF);

    // Offset plus length equals the size exactly, the furthest stretch that is still accepted.
    ASSERT_EQ(write_permanent_buffer(store, 7, kPermanentBufferBytes - 3, 3, "abc"), ERR_NONE);
    char back[3] = {};
    ASSERT_EQ(read_permanent_buffer(store, 7, kPermanentBufferBytes - 3, 3, back), ERR_NONE);
    EXPECT_EQ(std::string(back, 3), "abc");
    ASSERT_EQ(read_permanent_buffer(store, 8, kPermanentBufferBytes - 3, 3, back), ERR_NONE);
    EXPECT_EQ(uint8_t(back[0]), 0xFF);  // another camera's buffer
}

TEST(PermanentBuffer, StretchesBeyondItsSizeAreRefused) {
    MemoryStore store;
    uint8_t data[16] = {};
    const int32_t size = kPermanentBufferBytes;
    struct Case {
        int32_t offset, length;
        ErrorCode expected;
    } cases[] = {
        {size - 1, 2, ERR_OUT_OF_RANGE},  {size, 1, ERR_OUT_OF_RANGE},      {-1, 1, ERR_OUT_OF_RANGE},
        {1, INT32_MAX, ERR_OUT_OF_RANGE}, {INT32_MAX, 1, ERR_OUT_OF_RANGE}, {0, 0, ERR_INVALID_ARGUMENT},
        {0, -4, ERR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_permanent_buffer(store, 1, c.offset, c.length, data), c.expected) << c.offset << "+" << c.length;
        EXPECT_EQ(write_permanent_buffer(store, 1, c.offset, c.length, data), c.expected)
            << c.offset << "+" << c.length;
    }
    // A refused write must not leave an entry behind, not even one holding an erased buffer.
    EXPECT_TRUE(store.stored.empty());
}

TEST(PermanentBuffer, StoreFailuresAreReportedAndKeepTheOldContents) {
    MemoryStore store;
    ASSERT_EQ(write_permanent_buffer(store, 3, 0, 2, "ok"), ERR_NONE);
    store.refuse_saves = true;
    EXPECT_EQ(write_permanent_buffer(store, 3, 0, 2, "no"), ERR_FILE_WRITE);
    char back[2] = {};
    ASSERT_EQ(read_permanent_buffer(store, 3, 0, 2, back), ERR_NONE);
    EXPECT_EQ(std::string(back, 2), "ok");
    store.damaged = true;
    EXPECT_EQ(read_permanent_buffer(store, 3, 0, 2, back), ERR_FILE_FORMAT);
    // A write is refused as well: it replaces two bytes inside contents that cannot be loaded, and
    // saving without them would lose the rest.
    EXPECT_EQ(write_permanent_buffer(store, 3, 0, 2, "no"), ERR_FILE_FORMAT);
}

}  // namespace
