#pragma once
// The bad-input table, shared by its two test programs (beside the recording
// SDK and beside the simulated one): every method of ItolvexCOM, called
// through its virtual-table slot with one parameter at a time given a bad
// value while the others keep good ones. The methods and their parameters
// come from the type library that the server carries, so that none is left
// out; what is bad for each kind of parameter is this table:
//
//   pointer, record, callback   null
//   handle (hXxx and the group) one that names nothing, a closed camera's, INT_MIN
//   address (pXxx as a long)    0; beside the recording SDK also -1 and INT_MIN
//   other long, int             0, -1, INT_MIN; beside the recording SDK also INT_MAX
//   width and height            both 65536, whose product overflows 32 bits
//   enumeration                 -1 and INT_MAX, outside every list
//   BSTR                        null, empty, and 65536 characters long
//
// Every buffer an argument points at lies at the end of a committed page
// with an inaccessible page behind it, below 2 GiB, so that a write past its
// end faults at once.

#include <windows.h>
#include <oleauto.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "idl/tolvexAPICOM_idl.h"

namespace robustness {

enum class Kind { Handle, Address, Long, Enum, Float, Double, Byte, Int64, Pointer, Interface, Bstr };

struct Param {
    std::string name;
    Kind kind;
    bool retval = false;
    bool wide_result = false;  // a long result, else a VARIANT_BOOL
};

struct Method {
    std::string name;
    short vtable_offset = 0;
    std::vector<Param> params;
    bool has_retval() const { return !params.empty() && params.back().retval; }
};

// ItolvexCOM's methods in virtual-table order, from the server's type library.
std::vector<Method> methods_of(HMODULE server);

// Committed memory of `bytes` ending where an inaccessible page begins.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t bytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    std::uint8_t* data() const { return data_; }
    size_t size() const { return bytes_; }

private:
    void* block_ = nullptr;
    std::uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
};

// One bad value: the parameter it goes to, its bits as the slot receives
// them, and what it is.
struct BadValue {
    size_t param;
    std::uint64_t bits;
    std::string what;
    bool is_null_pointer = false;
    size_t second = SIZE_MAX;  // a second parameter given a bad value with it
    std::uint64_t second_bits = 0;
};

// The good arguments of one method and its bad values. `variant` 0 or 1
// gives two sets of good values that differ in every number, so that a
// calibration can tell where each reached the SDK.
class Arguments {
public:
    struct Setting {
        long camera = 0;         // the good camera handle; 0: a number of the table
        long closed_camera = 0;  // a handle of a camera opened and closed again
        bool recording_sdk = true;
        size_t address_bytes = 1 << 16;  // the buffer behind each address parameter
    };
    Arguments(const Method& method, const Setting& setting, int variant = 0);
    ~Arguments();
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    std::uint64_t good(size_t param) const { return good_[param]; }
    std::vector<BadValue> bad_values() const;
    // The slot's arguments: the good ones, with `bad` (if given) in its place.
    std::vector<std::uint64_t> with(const BadValue* bad) const;
    // The result variable, filled with a pattern before each call.
    void* result() const { return result_->data(); }

private:
    const Method& method_;
    Setting setting_;
    std::vector<std::uint64_t> good_;
    std::vector<std::unique_ptr<GuardedBuffer>> buffers_;
    mutable std::vector<BSTR> strings_;  // good and bad ones, freed with the arguments
    std::unique_ptr<GuardedBuffer> result_;
};

constexpr std::uint32_t kResultPattern = 0x5A5A5A5A;

// Calls the method through its slot; its HRESULT. The result argument is
// refilled with kResultPattern first, unless it is a bad value.
HRESULT call(ItolvexCOM* object, const Method& method, const Arguments& arguments, const BadValue* bad);

// A callback object of any of the three kinds that does nothing.
IUnknown* quiet_callback();

// The value of a 32-bit parameter at the SDK: sign-extended when the SDK
// takes it at pointer width, cut when it takes fewer bits.
inline std::uint64_t at_width(std::uint64_t bits, int width) {
    const std::int32_t low = static_cast<std::int32_t>(bits);
    if (width == 8) return static_cast<std::uint64_t>(static_cast<std::int64_t>(low));
    if (width == 1) return static_cast<std::uint8_t>(low);
    if (width == 2) return static_cast<std::uint16_t>(low);
    return static_cast<std::uint32_t>(low);
}

// The three methods that make no SDK call and write nothing.
inline bool makes_no_sdk_call(const std::string& method) {
    return method == "ConvertMsRgb24ToStdRgb24" || method == "RgbCallbackEvent" || method == "TheCallbackEvent";
}

// Counts of client records that the server itself reads or writes: a count
// larger than the client's array is the client's own error, so INT_MAX is
// not among their bad values.
inline bool server_copies(const std::string& method, const std::string& param) {
    return (method == "EnumCameras" && param == "arrayCount") ||
           (method == "EnableSynchronousSnapshots" && param == "numberOfCameras");
}

}  // namespace robustness
