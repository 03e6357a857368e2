// Synchronous snapshots: one SDK record per camera, the group handle as its
// low 32 bits, and the camera count the library keeps for each group the SDK
// formed, which alone decides how many buffers a take reads and passes.

#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/guarded_array.h"
#include "tests/support/method_test.h"

namespace {

using test::bits_of;
using test::ComPtr;
using test::GuardedArray;
using test::patterned_settings;
using test::sdk_settings;

constexpr long kUntouched = 0x5A5A5A5A;
constexpr long kDefaultGroup = 0x12360000;  // what the recording SDK's enable returns

template <class Record>
rec::Bytes bytes_of(const Record* records, size_t count) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(records);
    return rec::Bytes(b, b + count * sizeof(Record));
}

class SynchronousSnapshotsTest : public test::MethodTest {
protected:
    // Forms a group of `count` cameras and returns the handle the client got.
    long enable(long count) {
        std::vector<long> cameras(count, 1);
        std::vector<TOLVEX_SNAPSHOT_COM> settings(count, patterned_settings(0));
        long handle = kUntouched;
        EXPECT_EQ(object_->EnableSynchronousSnapshots(count, cameras.data(), settings.data(), &handle), S_OK);
        return handle;
    }

    // The buffer addresses the SDK received from a take with exactly these
    // client addresses; the server may read no more of them than it holds.
    std::vector<std::uint64_t> take(long handle, const std::vector<long>& buffers) {
        rec::set_count("TolvexTakeSynchronousSnapshots", 1, static_cast<int32_t>(buffers.size()));
        const GuardedArray<long> client(buffers);
        VARIANT_BOOL result = 7;
        EXPECT_EQ(object_->TakeSynchronousSnapshots(handle, client.data(), &result), S_OK);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(bytes_of(client.data(), buffers.size()), bytes_of(buffers.data(), buffers.size()))
            << "the client's array is only read";
        const rec::Call call = rec::last();
        EXPECT_EQ(call.name, "TolvexTakeSynchronousSnapshots");
        return call.arg(1).items;
    }
};

TEST_F(SynchronousSnapshotsTest, EachCameraGetsAnSdkRecordOfItsOwnSettings) {
    std::vector<TOLVEX_SNAPSHOT_COM> settings = {patterned_settings(0x10), patterned_settings(0x80)};
    for (int i = 0; i < 2; ++i) {
        settings[i].gainRed_Mag = 1.0f + i;
        settings[i].bufferLastFrame = 1;
        settings[i].ulReserved1 = 10 + i;
    }
    const GuardedArray<TOLVEX_SNAPSHOT_COM> client_settings(settings);
    const GuardedArray<long> cameras({0x1234, -1});
    long handle = kUntouched;
    ASSERT_EQ(object_->EnableSynchronousSnapshots(2, cameras.data(), client_settings.data(), &handle), S_OK);
    EXPECT_EQ(handle, kDefaultGroup);

    const rec::Call call = rec::last();
    EXPECT_EQ(call.name, "TolvexEnableSynchronousSnapshots");
    EXPECT_EQ(call.arg(0).width, 4);
    EXPECT_EQ(call.arg(0).i32(), 2);
    EXPECT_EQ(call.arg(1).bits, bits_of(cameras.data())) << "the client's 32-bit handles, as received";
    EXPECT_EQ(call.arg(1).bytes.i32(4), -1);
    ASSERT_EQ(call.arg(2).items.size(), 2u);
    EXPECT_NE(call.arg(2).items[0], call.arg(2).items[1]);
    for (size_t i = 0; i < 2; ++i) {
        const rec::Bytes record = call.arg(2).bytes.element(i, 92);
        EXPECT_EQ(record, sdk_settings(settings[i], settings[i].ulReserved1)) << "camera " << i;
        EXPECT_EQ(record.f32(8), 1.0f + i);
        EXPECT_EQ(record.f32(12), settings[i].gainBlue_Cyan);
        EXPECT_EQ(record.i32(76), 10 + static_cast<long>(i)) << "ulReserved1, not bufferLastFrame";
    }
    EXPECT_EQ(bytes_of(client_settings.data(), 2), bytes_of(settings.data(), 2))
        << "the client's records are only read";
}

TEST_F(SynchronousSnapshotsTest, GroupHandleIsItsLow32Bits) {
    struct Case {
        std::uint64_t sdk_handle;
        long received;
    };
    for (const Case& c : {Case{0x12345678, 0x12345678}, Case{0xFFFFFFFF80001234ull, static_cast<long>(0x80001234)},
                          Case{0x0000000180000010ull, static_cast<long>(0x80000010)}, Case{0, 0}}) {
        rec::set_result("TolvexEnableSynchronousSnapshots", c.sdk_handle);
        EXPECT_EQ(enable(1), c.received) << std::hex << c.sdk_handle;
    }
}

TEST_F(SynchronousSnapshotsTest, TakePassesAsManyBuffersAsTheGroupHasCameras) {
    rec::set_result("TolvexEnableSynchronousSnapshots", 0xFFFFFFFF80001234ull);
    const long handle = enable(3);
    ASSERT_EQ(handle, static_cast<long>(0x80001234));
    EXPECT_EQ(take(handle, {0x1000, -65536, 0x7FFFFFFF}),
              (std::vector<std::uint64_t>{0x1000, 0xFFFFFFFFFFFF0000ull, 0x7FFFFFFF}));
    EXPECT_EQ(rec::last().arg(0).bits, 0xFFFFFFFF80001234ull) << "the group handle is sign-extended";

    // The SDK giving out the same handle again: the new group's count.
    enable(1);
    EXPECT_EQ(take(handle, {-1}), (std::vector<std::uint64_t>{0xFFFFFFFFFFFFFFFFull}));

    // A disable that the SDK refused leaves the group, and its count.
    rec::set_result("TolvexDisableSynchronousSnapshots", 0);
    VARIANT_BOOL result = 7;
    ASSERT_EQ(object_->DisableSynchronousSnapshots(handle, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rec::last().arg(0).bits, 0xFFFFFFFF80001234ull);
    EXPECT_EQ(take(handle, {-2}).size(), 1u);

    // Once disabled, the handle names no group: no address is read.
    rec::set_result("TolvexDisableSynchronousSnapshots", 1);
    ASSERT_EQ(object_->DisableSynchronousSnapshots(handle, &result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(take(handle, {}).empty());
    ASSERT_EQ(object_->TakeSynchronousSnapshots(handle, nullptr, &result), S_OK);
    EXPECT_FALSE(rec::last().arg(1).is_null) << "an empty array still has an address";
}

// Each group keeps its own size: a take on an earlier group hands the SDK as
// many buffers as that group has cameras, never fewer; and the size is the
// library's, so a group formed through one object is taken through another.
TEST_F(SynchronousSnapshotsTest, TakeOnAnEarlierGroupPassesThatGroupsBuffers) {
    rec::set_result("TolvexEnableSynchronousSnapshots", 0x1111);
    const long three = enable(3);
    rec::set_result("TolvexEnableSynchronousSnapshots", 0x2222);
    const long one = enable(1);
    EXPECT_EQ(take(three, {0x10, 0x20, 0x30}), (std::vector<std::uint64_t>{0x10, 0x20, 0x30}));
    EXPECT_EQ(take(one, {0x40}), (std::vector<std::uint64_t>{0x40}));

    const ComPtr<ItolvexCOM> other = test::ServerModule::get().create();
    const GuardedArray<long> buffers({0x11, 0x22, 0x33});
    VARIANT_BOOL result = 7;
    rec::set_count("TolvexTakeSynchronousSnapshots", 1, 3);
    ASSERT_EQ(other->TakeSynchronousSnapshots(three, buffers.data(), &result), S_OK);
    EXPECT_EQ(rec::last().arg(1).items, (std::vector<std::uint64_t>{0x11, 0x22, 0x33}));

    VARIANT_BOOL disabled = 0;
    rec::set_result("TolvexDisableSynchronousSnapshots", 1);
    ASSERT_EQ(object_->DisableSynchronousSnapshots(three, &disabled), S_OK);
    EXPECT_TRUE(take(three, {}).empty());
    EXPECT_EQ(take(one, {0x50}), (std::vector<std::uint64_t>{0x50}));
}

// A handle that no enable gave out names no group: the take reads none of
// the client's array (which ends at an inaccessible page) and the SDK,
// given an empty one, answers for the handle.
TEST_F(SynchronousSnapshotsTest, TakeWithAHandleNeverIssuedReadsNoArray) {
    rec::set_result("TolvexEnableSynchronousSnapshots", 0x3333);
    enable(2);
    for (long handle : {0x3334L, 0L, -1L, LONG_MIN}) EXPECT_TRUE(take(handle, {}).empty()) << handle;
}

// A failed enable keeps nothing: a take on what it returned reads no array.
TEST_F(SynchronousSnapshotsTest, AFailedEnableKeepsNothing) {
    rec::set_result("TolvexEnableSynchronousSnapshots", 0x4444);
    const long earlier = enable(2);
    rec::set_result("TolvexEnableSynchronousSnapshots", 0);
    EXPECT_EQ(enable(64), 0);
    EXPECT_TRUE(take(0, {}).empty());
    EXPECT_EQ(take(earlier, {0x1000, 0x2000}).size(), 2u) << "the earlier group's count stands";
}

TEST_F(SynchronousSnapshotsTest, NoCamerasMeansNoRecordsAndNoBuffers) {
    // A handle that names no group: its take reads nothing.
    VARIANT_BOOL result = 7;
    ASSERT_EQ(object_->TakeSynchronousSnapshots(5, nullptr, &result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(rec::last().arg(1).is_null);

    rec::set_result("TolvexEnableSynchronousSnapshots", 0x4321);
    const GuardedArray<long> cameras({});
    const GuardedArray<TOLVEX_SNAPSHOT_COM> settings({});
    long handle = kUntouched;
    ASSERT_EQ(object_->EnableSynchronousSnapshots(0, cameras.data(), settings.data(), &handle), S_OK);
    EXPECT_EQ(handle, 0x4321);
    const rec::Call call = rec::last();
    EXPECT_EQ(call.arg(0).i32(), 0);
    EXPECT_EQ(call.arg(1).bits, bits_of(cameras.data()));
    EXPECT_FALSE(call.arg(2).is_null) << "an empty array still has an address";
    ASSERT_EQ(object_->EnableSynchronousSnapshots(0, nullptr, nullptr, &handle), S_OK);
    EXPECT_TRUE(take(handle, {}).empty());
}

// Beyond the SDK's documented limit of 64 cameras, and below 1, the SDK
// refuses a count with its own code before it reads an array: such a count
// reaches it with no settings built, and nothing is allocated for it or kept.
TEST_F(SynchronousSnapshotsTest, CountsTheSdkRefusesReachItWithNoRecords) {
    rec::set_result("TolvexEnableSynchronousSnapshots", 0x5555);
    const long handle = enable(2);
    const GuardedArray<TOLVEX_SNAPSHOT_COM> settings({});
    const GuardedArray<long> cameras({});
    for (long count : {-1L, LONG_MIN, 65L, LONG_MAX}) {
        rec::reset();
        rec::set_result("TolvexEnableSynchronousSnapshots", 0);
        rec::set_count("TolvexEnableSynchronousSnapshots", 2, 1);  // what the SDK reads of the array
        long received = kUntouched;
        ASSERT_EQ(object_->EnableSynchronousSnapshots(count, cameras.data(), settings.data(), &received), S_OK)
            << "count " << count;
        EXPECT_EQ(received, 0);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.name, "TolvexEnableSynchronousSnapshots");
        EXPECT_EQ(call.arg(0).i32(), count);
        EXPECT_FALSE(call.arg(2).is_null);
        EXPECT_EQ(call.arg(2).items, std::vector<std::uint64_t>{0}) << "no record built, count " << count;
    }
    EXPECT_EQ(take(handle, {0x1000, 0x2000}).size(), 2u) << "the earlier group's count stands";

    // A null settings array is refused only where records are built from it.
    long received = kUntouched;
    rec::reset();
    EXPECT_EQ(object_->EnableSynchronousSnapshots(1, cameras.data(), nullptr, &received), E_POINTER);
    EXPECT_EQ(rec::call_count(), 0u);
    EXPECT_EQ(object_->EnableSynchronousSnapshots(65, cameras.data(), nullptr, &received), S_OK);

    // The camera array is the SDK's to read, null included.
    const GuardedArray<TOLVEX_SNAPSHOT_COM> one({patterned_settings(0)});
    ASSERT_EQ(object_->EnableSynchronousSnapshots(1, nullptr, one.data(), &received), S_OK);
    EXPECT_TRUE(rec::last().arg(1).is_null);
}

TEST_F(SynchronousSnapshotsTest, NullPointersTheServerUsesAreRefusedBeforeAnySdkCall) {
    const long handle = enable(1);
    long cameras[1] = {1};
    TOLVEX_SNAPSHOT_COM settings = patterned_settings(0);
    long buffers[1] = {0x1000};
    VARIANT_BOOL result = 7;
    rec::reset();
    EXPECT_EQ(object_->TakeSynchronousSnapshots(handle, nullptr, &result), E_POINTER) << "one buffer to read";
    EXPECT_EQ(object_->TakeSynchronousSnapshots(handle, buffers, nullptr), E_POINTER);
    EXPECT_EQ(object_->EnableSynchronousSnapshots(1, cameras, &settings, nullptr), E_POINTER);
    EXPECT_EQ(object_->DisableSynchronousSnapshots(handle, nullptr), E_POINTER);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(rec::call_count(), 0u);
}

}  // namespace
