// The bad-input table beside the recording SDK: for every method and every
// bad value of tests/robustness/bad_input.h, the HRESULT and result the
// method gives, and what reached the SDK.
//
// Two calibration calls with different good values first show, for each
// parameter, the SDK argument it became (when it reached the SDK as itself)
// and at what width. Then, with one bad value at a time:
//   - a null result, or a null pointer the method reads or writes itself
//     (one that did not reach the SDK as itself): E_POINTER, no SDK call,
//     nothing written;
//   - a null pointer the method only hands on, and every other bad value:
//     S_OK, the one SDK call, the value at its argument (sign-extended where
//     the SDK takes it at pointer width), and the SDK's result in the result;
//   - the Remove methods, with nothing registered: E_FAIL, no SDK call.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/robustness/bad_input.h"
#include "tests/support/method_test.h"
#include "tests/support/server_module.h"

namespace {

using robustness::Arguments;
using robustness::BadValue;
using robustness::Kind;
using robustness::Method;

// Pointers that the method keeps, translates or reads, and passes on as null
// (the buffer array of a take is read for the object's group, and the table
// runs before the object has one).
const std::set<std::string> kNullPassedOn = {
    "AddRgbPreviewCallback pCallback",  "AddSnapshotCallback pCallback",  "AddStreamingCallback pCallback",
    "AddRgbPreviewCallback pCBContext", "AddSnapshotCallback pCBContext", "AddStreamingCallback pCBContext",
    "GetImageIntensity pImageFormat",   "AdjustDisplayWindow lpTitle",    "TakeSynchronousSnapshots ppBuffers"};

// Negative counts of client records: the enumeration asks the SDK for none,
// the group is refused before the SDK is called.
// EnumCameras asks the SDK for its camera count before it enumerates, so
// that a count reaches the SDK bounded by it; the recording SDK reports more
// cameras than any count of the table, and the count's call is left out.
void reset_recording() {
    rec::reset();
    rec::set_result("TolvexNumCameras", 1 << 20);
}
std::vector<rec::Call> sdk_calls_of(const Method& m) {
    std::vector<rec::Call> calls = rec::calls();
    if (m.name == "EnumCameras")
        std::erase_if(calls, [](const rec::Call& c) { return c.name == "TolvexNumCameras"; });
    return calls;
}

bool is_remove(const Method& m) {
    return m.name.rfind("Remove", 0) == 0 && m.name.find("Callback") != std::string::npos;
}

// Where a parameter reached the SDK: the argument and its width.
struct Position {
    size_t arg;
    int width;
};

bool reached_as(const rec::Arg& arg, Kind kind, std::uint64_t good) {
    switch (kind) {
        case Kind::Handle:
        case Kind::Address:
        case Kind::Long:
        case Kind::Enum:
            return arg.bits == robustness::at_width(good, arg.width);
        case Kind::Float:
            return arg.width == 4 && arg.bits == (good & 0xFFFFFFFFu);
        case Kind::Byte:
            return arg.width == 1 && arg.bits == (good & 0xFF);
        case Kind::Double:
        case Kind::Int64:
        case Kind::Pointer:
        case Kind::Bstr:
        case Kind::Interface:
            return arg.width == 8 && arg.bits == good;
    }
    return false;
}

// The calibration: each parameter's argument, found in both calls alike.
std::vector<std::optional<Position>> positions(const Method& m, const Arguments& a, const Arguments& b,
                                               const rec::Call& ca, const rec::Call& cb) {
    std::vector<std::optional<Position>> found(m.params.size());
    for (size_t i = 0; i < m.params.size(); ++i) {
        if (m.params[i].retval) continue;
        std::vector<size_t> matches;
        for (size_t k = 0; k < ca.args.size() && k < cb.args.size(); ++k)
            if (reached_as(ca.args[k], m.params[i].kind, a.good(i)) &&
                reached_as(cb.args[k], m.params[i].kind, b.good(i)))
                matches.push_back(k);
        if (matches.size() == 1) found[i] = Position{matches[0], ca.args[matches[0]].width};
    }
    return found;
}

std::uint32_t result_bits(const Method& m, const Arguments& a) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, a.result(), m.params.back().wide_result ? 4 : 2);
    return bits;
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        rec::reset();
        object_ = test::ServerModule::get().create();
        ASSERT_TRUE(object_);
        // A camera opened and closed again, for its handle.
        object_->CameraOpen(7, &closed_camera_);
        VARIANT_BOOL closed = 0;
        object_->CameraClose(closed_camera_, &closed);
    }

    test::ComApartment apartment_;
    test::ComPtr<ItolvexCOM> object_;
    long closed_camera_ = 0;
};

TEST_F(BadInput, EveryMethodAnswersEveryBadValueAsItsRulesSay) {
    const std::vector<Method> methods = robustness::methods_of(test::ServerModule::get().handle());
    ASSERT_EQ(methods.size(), 110u);
    size_t cases = 0;
    for (const Method& m : methods) {
        SCOPED_TRACE(m.name);
        Arguments::Setting setting;
        setting.closed_camera = closed_camera_;
        const Arguments a(m, setting, 0), b(m, setting, 1);

        reset_recording();
        const HRESULT good_a = robustness::call(object_.get(), m, a, nullptr);
        const std::vector<rec::Call> calls_a = sdk_calls_of(m);
        reset_recording();
        const HRESULT good_b = robustness::call(object_.get(), m, b, nullptr);
        const std::vector<rec::Call> calls_b = sdk_calls_of(m);
        const size_t sdk_calls = robustness::makes_no_sdk_call(m.name) || is_remove(m) ? 0 : 1;
        ASSERT_EQ(good_a, is_remove(m) ? E_FAIL : S_OK);
        ASSERT_EQ(good_b, good_a);
        ASSERT_EQ(calls_a.size(), sdk_calls);
        ASSERT_EQ(calls_b.size(), sdk_calls);
        const std::string sdk_function = sdk_calls ? calls_a[0].name : "";
        const std::vector<std::optional<Position>> at = sdk_calls
                                                            ? positions(m, a, b, calls_a[0], calls_b[0])
                                                            : std::vector<std::optional<Position>>(m.params.size());

        const std::vector<BadValue> bad = a.bad_values();
        for (const BadValue& v : bad) {
            SCOPED_TRACE(v.what);
            ++cases;
            reset_recording();
            const HRESULT hr = robustness::call(object_.get(), m, a, &v);
            const std::vector<rec::Call> calls = sdk_calls_of(m);
            const robustness::Param& p = m.params[v.param];
            const bool refused = p.retval || is_remove(m) ||
                                 (v.is_null_pointer && !at[v.param] && !kNullPassedOn.count(m.name + " " + p.name));
            if (robustness::makes_no_sdk_call(m.name)) {
                EXPECT_EQ(hr, S_OK);
                EXPECT_TRUE(calls.empty());
                continue;
            }
            if (refused) {
                EXPECT_EQ(hr, p.retval ? E_POINTER : is_remove(m) ? E_FAIL : E_POINTER);
                EXPECT_TRUE(calls.empty());
                if (!p.retval) {
                    EXPECT_EQ(result_bits(m, a), m.params.back().wide_result ? 0x5A5A5A5Au : 0x5A5Au);
                }
                continue;
            }
            EXPECT_EQ(hr, S_OK);
            if (calls.size() != 1) {
                ADD_FAILURE() << calls.size() << " SDK calls, HRESULT 0x" << std::hex << hr;
                continue;
            }
            EXPECT_EQ(calls[0].name, sdk_function);
            const std::uint64_t sdk_result = calls[0].result;
            EXPECT_EQ(result_bits(m, a), m.params.back().wide_result ? static_cast<std::uint32_t>(sdk_result)
                                                                     : static_cast<std::uint16_t>(sdk_result));
            for (const auto& [param, bits] : {std::pair{v.param, v.bits}, std::pair{v.second, v.second_bits}}) {
                if (param == SIZE_MAX || !at[param]) continue;
                const rec::Arg& arg = calls[0].arg(at[param]->arg);
                if (m.params[param].kind == Kind::Bstr && bits) {
                    EXPECT_EQ(arg.wtext, std::wstring(reinterpret_cast<const wchar_t*>(bits)));
                    EXPECT_FALSE(arg.is_null);
                } else {
                    const Kind kind = m.params[param].kind;
                    const bool narrow =
                        kind == Kind::Handle || kind == Kind::Address || kind == Kind::Long || kind == Kind::Enum;
                    EXPECT_EQ(arg.bits, narrow ? robustness::at_width(bits, at[param]->width) : bits);
                }
            }
        }
    }
    std::printf("%zu methods, %zu bad values\n", methods.size(), cases);
}

}  // namespace
