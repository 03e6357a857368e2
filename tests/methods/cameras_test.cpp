// Counting, enumerating, opening and identifying cameras, and the last error.

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"
#include "tolvex_version.h"

namespace {

using test::ComPtr;

constexpr long kServerVersionWord = TOLVEX_VERSION_WORD;
constexpr long kUntouched = 0x5A5A5A5A;

class CamerasTest : public test::MethodTest {
protected:
    static std::vector<TOLVEX_VERSION_COM> untouched_records(size_t count) {
        std::vector<TOLVEX_VERSION_COM> records(count);
        for (auto& record : records)
            record = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
        return records;
    }

    // The six SDK fields of a client record, as the SDK wrote them.
    static void expect_copied(const TOLVEX_VERSION_COM& client, const rec::Bytes& sdk_record) {
        // Listed in the SDK's word order, since the loop reads word n at byte offset 4 * n:
        // `firmware` at 0, `reserved` at 20.
        const long fields[] = {client.firmware, client.fpga,         client.api,
                               client.driver,   client.serialnumber, client.reserved};
        for (int word = 0; word < 6; ++word) EXPECT_EQ(fields[word], sdk_record.i32(4 * word)) << "word " << word;
        // The seventh field has no counterpart in the SDK record, so it is checked against the
        // constant.
        EXPECT_EQ(client.COM, kServerVersionWord);
    }
};

TEST_F(CamerasTest, NumbersPassWhole) {
    for (std::uint64_t value : {0ull, 3ull, 0x80000000ull, 0xFFFFFFFFull}) {
        rec::set_result("TolvexNumCameras", value);
        rec::set_result("TolvexGetLastError", value);
        rec::set_result("TolvexGetLastErrorForCamera", value);
        // 1 is not among the tested values, so a method that left its output alone would fail on
        // each pass.
        long count = 1, error = 1, camera_error = 1;
        ASSERT_EQ(object_->NumCameras(&count), S_OK);
        ASSERT_EQ(object_->GetLastError(&error), S_OK);
        ASSERT_EQ(object_->GetLastErrorForCamera(-2, &camera_error), S_OK);
        // The cast to 32 unsigned bits comes first because 0x80000000 is negative as a `long` and
        // would otherwise widen to 0xFFFFFFFF80000000.
        EXPECT_EQ(static_cast<std::uint32_t>(count), value);
        EXPECT_EQ(static_cast<std::uint32_t>(error), value);
        EXPECT_EQ(static_cast<std::uint32_t>(camera_error), value);
        EXPECT_EQ(rec::last().arg(0).bits, 0xFFFFFFFFFFFFFFFEull);
    }
}

TEST_F(CamerasTest, CameraOpenHandsOutTheLowBitsOfTheHandle) {
    struct Case {
        std::uint64_t sdk_handle;
        long received;
    };
    // Only the low half survives: 0x0000000180000010 loses bit 32 and arrives as 0x80000010, a
    // negative `long`. The zero handle is still returned with S_OK.
    for (const Case& c : {Case{0x0000000000451000ull, 0x451000}, Case{0xFFFFFFFF80000000ull, LONG_MIN},
                          Case{0x0000000180000010ull, static_cast<long>(0x80000010)}, Case{0, 0}}) {
        rec::set_result("TolvexCameraOpen", c.sdk_handle);
        long handle = 77;
        ASSERT_EQ(object_->CameraOpen(-1, &handle), S_OK);
        EXPECT_EQ(handle, c.received);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.arg(0).width, 4);
        EXPECT_EQ(call.arg(0).bits, 0xFFFFFFFFull) << "the camera number goes as 32 bits";
    }
}

TEST_F(CamerasTest, IdentifiersAreWrittenStraightIntoTheClientsVariables) {
    long id = kUntouched, extern_interface = kUntouched;
    VARIANT_BOOL result = 0;
    // As a `long` this camera is negative, so widening to 64 bits sets the upper half to ones.
    ASSERT_EQ(object_->GetCameraId(0x80001234, &id, &result), S_OK);
    rec::Call call = rec::last();
    EXPECT_EQ(call.arg(0).bits, 0xFFFFFFFF80001234ull);
    // Equal addresses show that no temporary stands between the SDK and the client here, unlike in
    // `QueryVersion`.
    EXPECT_EQ(call.arg(1).bits, reinterpret_cast<std::uint64_t>(&id));
    EXPECT_EQ(id, call.arg(1).out.i32(0));
    EXPECT_EQ(result, 1);

    rec::set_result("TolvexQueryExternInterface", 0);
    ASSERT_EQ(object_->QueryExternInterface(5, &extern_interface, &result), S_OK);
    call = rec::last();
    EXPECT_EQ(call.arg(1).bits, reinterpret_cast<std::uint64_t>(&extern_interface));
    EXPECT_EQ(extern_interface, call.arg(1).out.i32(0));
    EXPECT_EQ(result, 0);

    // A null output is the SDK's to answer for.
    ASSERT_EQ(object_->GetCameraId(5, nullptr, &result), S_OK);
    EXPECT_TRUE(rec::last().arg(1).is_null);
}

TEST_F(CamerasTest, QueryVersionCopiesTheRecordAndStampsTheServerVersion) {
    TOLVEX_VERSION_COM version = untouched_records(1)[0];
    VARIANT_BOOL result = 7;
    ASSERT_EQ(object_->QueryVersion(0x7FFFFFFF, &version, &result), S_OK);
    const rec::Call call = rec::last();
    EXPECT_EQ(call.name, "TolvexQueryVersion");
    EXPECT_EQ(call.arg(0).bits, 0x7FFFFFFFull);
    EXPECT_NE(call.arg(1).bits, reinterpret_cast<std::uint64_t>(&version)) << "the SDK fills a record of its own";
    expect_copied(version, call.arg(1).out);
    EXPECT_EQ(result, 1);

    // A failed query still writes the record; what the SDK left alone is zero,
    // never the server's stack.
    rec::set_result("TolvexQueryVersion", 0);
    // With nothing filled in by the SDK, the client's record shows what the temporary held
    // beforehand.
    rec::set_fill_limit("TolvexQueryVersion", 0);
    version = untouched_records(1)[0];
    ASSERT_EQ(object_->QueryVersion(1, &version, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rec::last().arg(1).bytes, rec::Bytes(24, 0)) << "the temporary is zeroed before the call";
    const TOLVEX_VERSION_COM zero_fields{0, 0, 0, 0, 0, 0, kServerVersionWord};
    EXPECT_EQ(std::memcmp(&version, &zero_fields, sizeof version), 0);

    // Clears the log so that the zero count below proves the null check runs before any SDK call.
    rec::reset();
    EXPECT_EQ(object_->QueryVersion(1, nullptr, &result), E_POINTER);
    EXPECT_EQ(rec::call_count(), 0u);
}

// A count means no more records than the SDK has cameras: the SDK is given
// room for that many, and the client's array is filled that far and no
// further, however large the count.
TEST_F(CamerasTest, EnumCamerasFillsTheClientsCountUpToTheCameras) {
    struct Case {
        long count;
        long cameras;    // what TolvexNumCameras answers
        long sdk_count;  // what reaches the SDK
        int filled;      // records the SDK fills
    };
    for (const Case& c : {Case{1, 1, 1, 1}, Case{3, 1, 1, 1}, Case{3, 5, 3, 1}, Case{100, 100, 100, 100},
                          Case{150, 200, 150, 150}, Case{150, 120, 120, 120}, Case{LONG_MAX, 2, 2, 2},
                          Case{4, -1, 0, 0}}) {
        rec::reset();
        rec::set_result("TolvexNumCameras", static_cast<std::uint32_t>(c.cameras));
        rec::set_result("TolvexEnumCameras", 1);
        rec::set_fill_limit("TolvexEnumCameras", c.filled);
        std::vector<TOLVEX_VERSION_COM> records = untouched_records(c.sdk_count + 1);
        long returned = 0;
        ASSERT_EQ(object_->EnumCameras(records.data(), c.count, &returned), S_OK);
        EXPECT_EQ(returned, 1) << "count " << c.count;
        const rec::Call call = rec::last();
        EXPECT_EQ(call.arg(1).i32(), c.sdk_count) << "count " << c.count << ", cameras " << c.cameras;
        ASSERT_EQ(call.arg(0).bytes.size(), 24u * c.sdk_count) << "the SDK is given room for the whole count";
        EXPECT_EQ(call.arg(0).bytes, rec::Bytes(24u * c.sdk_count, 0)) << "the temporary is zeroed";
        for (int i = 0; i < c.sdk_count; ++i) {
            if (i < c.filled) {
                expect_copied(records[i], call.arg(0).out.element(i, 24));
            } else {
                const TOLVEX_VERSION_COM unfilled{0, 0, 0, 0, 0, 0, kServerVersionWord};
                EXPECT_EQ(std::memcmp(&records[i], &unfilled, sizeof unfilled), 0) << "record " << i;
            }
        }
        EXPECT_EQ(records[c.sdk_count].COM, kUntouched) << "nothing is written past the cameras, count " << c.count;
    }
}

// A count of no records reaches the SDK as it is, for the SDK to answer (it
// refuses a negative one with its own code); the client's array is untouched.
TEST_F(CamerasTest, EnumCamerasWithoutRecordsTouchesNoArray) {
    for (long count : {0L, -1L, LONG_MIN}) {
        rec::reset();
        rec::set_result("TolvexEnumCameras", 0x11223344);
        std::vector<TOLVEX_VERSION_COM> records = untouched_records(1);
        long returned = 0;
        ASSERT_EQ(object_->EnumCameras(records.data(), count, &returned), S_OK);
        EXPECT_EQ(returned, 0x11223344);
        EXPECT_EQ(rec::last().arg(1).i32(), count);
        EXPECT_EQ(records[0].COM, kUntouched);
        ASSERT_EQ(object_->EnumCameras(nullptr, count, &returned), S_OK);
    }
    long returned = 0;
    rec::reset();
    EXPECT_EQ(object_->EnumCameras(nullptr, 1, &returned), E_POINTER);
    EXPECT_EQ(rec::call_count(), 0u);
}

}  // namespace
