// Frame callbacks: registration of client interfaces per camera and kind, the
// frames the SDK delivers through our trampolines, removal, and what the
// object's last release does with registrations left in force.

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"

namespace {

using test::bits_of;
using test::ComPtr;

constexpr long kPixelFormat = 0x7AB;
constexpr VARIANT_BOOL kUntouched = 0x5A5A;
constexpr HRESULT kClientResult = 0x00040005;

// What a client's callback method received.
struct Delivery {
    long context;
    long data;
    unsigned long length;
    unsigned long unused;
    DWORD thread;
};

// A client callback object that records its deliveries and references. It
// lives on the test's stack, so the count only says what others hold.
template <class Interface>
class ClientBase : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!IsEqualIID(riid, IID_IUnknown)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        const long left = --references_;
        if (left == 0) sdk_calls_at_last_release_ = rec::call_count();
        return left;
    }

    long references() const { return references_; }
    size_t sdk_calls_at_last_release() const { return sdk_calls_at_last_release_; }
    std::vector<Delivery> deliveries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return deliveries_;
    }

protected:
    HRESULT received(long context, long data, unsigned long length, unsigned long unused) {
        std::lock_guard<std::mutex> lock(mutex_);
        deliveries_.push_back({context, data, length, unused, GetCurrentThreadId()});
        return kClientResult;
    }

private:
    std::atomic<long> references_{0};
    std::atomic<size_t> sdk_calls_at_last_release_{0};
    mutable std::mutex mutex_;
    std::vector<Delivery> deliveries_;
};

class RgbPreviewClient final : public ClientBase<ItolvexCOMRGBPreviewCallback> {
public:
    STDMETHODIMP RGBPreviewCallback(long context, long data, unsigned long length, unsigned long unused) override {
        return received(context, data, length, unused);
    }
};
class SnapshotClient final : public ClientBase<ItolvexCOMSnapshotCallback> {
public:
    STDMETHODIMP SnapshotCallback(long context, long data, unsigned long length) override {
        return received(context, data, length, 0);
    }
};
class StreamingClient final : public ClientBase<ItolvexCOMStreamingCallback> {
public:
    STDMETHODIMP StreamingCallback(long context, long data, unsigned long length) override {
        return received(context, data, length, 0);
    }
};

// One row per kind: its methods, its client and its SDK functions.
struct RgbPreviewKind {
    using Client = RgbPreviewClient;
    static constexpr int rec_kind = REC_RGB_PREVIEW;
    static constexpr const char* sdk_add = "TolvexAddRgbPreviewCallback";
    static constexpr const char* sdk_remove = "TolvexRemoveRgbPreviewCallback";
    static HRESULT add(ItolvexCOM& object, long camera, Client* client, const void* context, long* id) {
        return object.AddRgbPreviewCallback(camera, client, static_cast<long*>(const_cast<void*>(context)),
                                            kPixelFormat, id);
    }
    static HRESULT remove(ItolvexCOM& object, long camera, long id, VARIANT_BOOL* result) {
        return object.RemoveRgbPreviewCallback(camera, id, result);
    }
};
struct SnapshotKind {
    using Client = SnapshotClient;
    static constexpr int rec_kind = REC_SNAPSHOT;
    static constexpr const char* sdk_add = "TolvexAddSnapshotCallback";
    static constexpr const char* sdk_remove = "TolvexRemoveSnapshotCallback";
    static HRESULT add(ItolvexCOM& object, long camera, Client* client, const void* context, long* id) {
        return object.AddSnapshotCallback(camera, client, static_cast<long*>(const_cast<void*>(context)), id);
    }
    static HRESULT remove(ItolvexCOM& object, long camera, long id, VARIANT_BOOL* result) {
        return object.RemoveSnapshotCallback(camera, id, result);
    }
};
struct StreamingKind {
    using Client = StreamingClient;
    static constexpr int rec_kind = REC_STREAMING;
    static constexpr const char* sdk_add = "TolvexAddStreamingCallback";
    static constexpr const char* sdk_remove = "TolvexRemoveStreamingCallback";
    static HRESULT add(ItolvexCOM& object, long camera, Client* client, const void* context, long* id) {
        return object.AddStreamingCallback(camera, client, static_cast<long*>(const_cast<void*>(context)), id);
    }
    static HRESULT remove(ItolvexCOM& object, long camera, long id, VARIANT_BOOL* result) {
        return object.RemoveStreamingCallback(camera, id, result);
    }
};

long low_32_bits(std::uint64_t value) { return static_cast<long>(static_cast<std::uint32_t>(value)); }

// The recording SDK's registration with that kind and identifier.
size_t registration_of(int kind, long id) {
    const std::vector<rec::Registration> all = rec::registrations();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].kind == kind && all[i].id == id) return i;
    ADD_FAILURE() << "no registration of kind " << kind << " with id " << id;
    return all.size();
}

// The SDK removal calls made since call `from`, as (camera bits, id).
std::vector<std::pair<std::uint64_t, long>> removals_since(size_t from, const char* function) {
    std::vector<std::pair<std::uint64_t, long>> found;
    const std::vector<rec::Call> all = rec::calls();
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].name == function) found.emplace_back(all[i].arg(0).bits, all[i].arg(1).i32());
    return found;
}

class CallbacksTest : public test::MethodTest {
protected:
    // The object goes before the clients it may still hold.
    void TearDown() override { object_.reset(); }

    template <class Kind>
    typename Kind::Client& client(size_t index) {
        return std::get<std::array<typename Kind::Client, 4>>(clients_)[index];
    }
    template <class Kind>
    long add(long camera, typename Kind::Client* client, const void* context) {
        long id = 0;
        EXPECT_EQ(Kind::add(*object_.get(), camera, client, context, &id), S_OK);
        return id;
    }
    template <class Kind>
    VARIANT_BOOL remove(long camera, long id) {
        VARIANT_BOOL result = kUntouched;
        EXPECT_EQ(Kind::remove(*object_.get(), camera, id, &result), S_OK);
        return result;
    }
    template <class Kind>
    std::int32_t deliver(long id, std::uint64_t frame = 0x1000, std::uint32_t length = 64) {
        return rec::invoke_callback(registration_of(Kind::rec_kind, id), frame, length, 0);
    }
    // The last release of the object; the SDK calls it made are those from
    // the index returned.
    size_t release_object() {
        const size_t before = rec::call_count();
        object_.reset();
        return before;
    }

private:
    std::tuple<std::array<RgbPreviewClient, 4>, std::array<SnapshotClient, 4>, std::array<StreamingClient, 4>> clients_;
};

template <class Kind>
class CallbackKindTest : public CallbacksTest {};

using Kinds = ::testing::Types<RgbPreviewKind, SnapshotKind, StreamingKind>;
TYPED_TEST_SUITE(CallbackKindTest, Kinds);

// The SDK receives the widened camera, a trampoline and a record of ours (not
// the client's address); a frame reaches the client on the delivering thread
// with the low 32 bits of the client's context address, the frame's address
// (below 2 GiB), the length and fourth value unchanged, and the client's
// HRESULT goes back to the SDK.
TYPED_TEST(CallbackKindTest, AddRegistersAndFramesReachTheClient) {
    using Kind = TypeParam;
    auto& client = this->template client<Kind>(0);
    long client_variable = 0x11111111;
    rec::set_result(Kind::sdk_add, 0x80000005);
    EXPECT_EQ(this->template add<Kind>(-2, &client, &client_variable), static_cast<long>(0x80000005));

    const rec::Call add = rec::last();
    EXPECT_EQ(add.name, Kind::sdk_add);
    EXPECT_EQ(add.arg(0).bits, 0xFFFFFFFFFFFFFFFEull);
    EXPECT_NE(add.arg(1).bits, 0u);
    EXPECT_NE(add.arg(2).bits, 0u);
    EXPECT_NE(add.arg(2).bits, bits_of(&client_variable));
    if (Kind::rec_kind == REC_RGB_PREVIEW) {
        EXPECT_EQ(add.arg(3).bits, static_cast<std::uint64_t>(kPixelFormat));
    }
    EXPECT_EQ(client.references(), 1);

    const std::uint64_t frame = 0x7FFFFFF0ull;
    EXPECT_EQ(rec::invoke_callback(0, frame, 0xFFFFFFF0u, 0xDEADBEEFu), kClientResult);
    const std::vector<Delivery> got = client.deliveries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].context, low_32_bits(bits_of(&client_variable)));
    EXPECT_EQ(got[0].data, low_32_bits(frame));
    EXPECT_EQ(got[0].length, 0xFFFFFFF0u);
    if (Kind::rec_kind == REC_RGB_PREVIEW) {
        EXPECT_EQ(got[0].unused, 0xDEADBEEFu);
    }
    EXPECT_EQ(got[0].thread, GetCurrentThreadId());
    EXPECT_EQ(client_variable, 0x11111111);
    EXPECT_EQ(client.references(), 1);
}

// A frame above 2 GiB, where the client's 32-bit address cannot reach, is
// refused with an error for the SDK and never reaches the client cut short;
// the frames after it that lie below still do.
TYPED_TEST(CallbackKindTest, AFrameAbove2GiBIsRefused) {
    using Kind = TypeParam;
    auto& client = this->template client<Kind>(0);
    long context = 0;
    const long id = this->template add<Kind>(6, &client, &context);
    for (const std::uint64_t frame : {0x80000000ull, 0x0000000100000010ull, 0x0000123480000010ull,
                                      0xFFFFFFFF80000000ull})
        EXPECT_EQ(this->template deliver<Kind>(id, frame), static_cast<std::int32_t>(0x800701E7)) << std::hex << frame;
    EXPECT_TRUE(client.deliveries().empty());
    EXPECT_EQ(this->template deliver<Kind>(id, 0x7FFFFF00), kClientResult);
    ASSERT_EQ(client.deliveries().size(), 1u);
    EXPECT_EQ(client.deliveries()[0].data, 0x7FFFFF00);
    EXPECT_EQ(this->template remove<Kind>(6, id), 1);
}

// Nothing registered for the camera and kind: E_FAIL, the result left as it
// was, no SDK call. That holds before any Add, after a Remove, and after an
// Add with no interface, whose frames are dropped.
TYPED_TEST(CallbackKindTest, RemoveFailsWhereNothingIsRegistered) {
    using Kind = TypeParam;
    auto& client = this->template client<Kind>(0);
    long context = 0;
    auto expect_nothing_to_remove = [&](long camera) {
        const size_t calls = rec::call_count();
        VARIANT_BOOL result = kUntouched;
        EXPECT_EQ(Kind::remove(*this->object_.get(), camera, 1, &result), E_FAIL);
        EXPECT_EQ(result, kUntouched);
        EXPECT_EQ(rec::call_count(), calls);
    };

    expect_nothing_to_remove(3);

    const long id = this->template add<Kind>(3, &client, &context);
    EXPECT_EQ(this->template remove<Kind>(3, id), 1);
    expect_nothing_to_remove(3);

    const long no_client = this->template add<Kind>(4, nullptr, &context);
    EXPECT_EQ(rec::registrations().back().id, no_client);
    EXPECT_EQ(this->template deliver<Kind>(no_client), S_OK);
    expect_nothing_to_remove(4);
    EXPECT_TRUE(client.deliveries().empty());
}

// A null result pointer: E_POINTER, no SDK call, and the registry as it was.
TYPED_TEST(CallbackKindTest, NullResultChangesNothing) {
    using Kind = TypeParam;
    auto& client = this->template client<Kind>(0);
    long context = 0;
    EXPECT_EQ(Kind::add(*this->object_.get(), 5, &client, &context, nullptr), E_POINTER);
    EXPECT_EQ(rec::call_count(), 0u);
    EXPECT_EQ(client.references(), 0);

    const long id = this->template add<Kind>(5, &client, &context);
    EXPECT_EQ(Kind::remove(*this->object_.get(), 5, id, nullptr), E_POINTER);
    EXPECT_EQ(rec::call_count(), 1u);
    EXPECT_EQ(client.references(), 1);
    EXPECT_EQ(this->template remove<Kind>(5, id), 1);
}

// Remove lets go of the camera whichever identifier it names: the SDK gets the
// widened camera and the client's identifier, the result is the SDK's boolean
// as 16 bits, the interface is released and later frames are dropped. A
// registration that the SDK still holds (another identifier, or a refused
// removal) keeps its record: its frames are still safe to deliver, and the
// object's last release removes it with the SDK's identifier.
TYPED_TEST(CallbackKindTest, RemoveClearsTheCameraAndKeepsRecordsStillInForce) {
    using Kind = TypeParam;
    struct Case {
        bool same_id;
        std::uint64_t sdk_answer;
        VARIANT_BOOL result;
        bool still_in_force;
    };
    const Case cases[] = {
        {true, 1, 1, false},
        {true, 0x00010002, 2, false},
        {true, 0, 0, true},
        {false, 1, 1, true},
    };
    std::vector<long> in_force;
    long context = 0;
    long camera = -5;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "same id " << c.same_id << ", SDK answer " << c.sdk_answer);
        auto& client = this->template client<Kind>(i);
        const long id = this->template add<Kind>(camera, &client, &context);
        const long named = c.same_id ? id : id + 100;
        rec::set_result(Kind::sdk_remove, c.sdk_answer);
        EXPECT_EQ(this->template remove<Kind>(camera, named), c.result);
        const rec::Call call = rec::last();
        EXPECT_EQ(call.name, Kind::sdk_remove);
        EXPECT_EQ(call.arg(0).bits, static_cast<std::uint64_t>(static_cast<std::int64_t>(camera)));
        EXPECT_EQ(call.arg(1).i32(), named);
        EXPECT_EQ(client.references(), 0);
        if (c.still_in_force) {
            EXPECT_EQ(this->template deliver<Kind>(id), S_OK);
            in_force.push_back(id);
        }
        EXPECT_TRUE(client.deliveries().empty());
        --camera;
    }

    rec::set_result(Kind::sdk_remove, 1);
    const size_t from = this->release_object();
    std::vector<std::pair<std::uint64_t, long>> expected;
    for (size_t i = 0, k = 0; i < std::size(cases); ++i)
        if (cases[i].still_in_force)
            expected.emplace_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(-5 - static_cast<long>(i))),
                                  in_force[k++]);
    EXPECT_EQ(removals_since(from, Kind::sdk_remove), expected);
}

// A second Add for the camera replaces the interface (the first is released)
// and keeps the first record: frames of both SDK registrations reach the new
// interface, each with its own Add's context. Removing the first registration
// frees only its record; the second's frames are still safe and dropped, and
// only the second is removed at the last release.
TYPED_TEST(CallbackKindTest, SecondAddReplacesTheInterfaceAndKeepsBothContexts) {
    using Kind = TypeParam;
    auto& first = this->template client<Kind>(0);
    auto& second = this->template client<Kind>(1);
    long first_context = 0, second_context = 0;
    const long first_id = this->template add<Kind>(9, &first, &first_context);
    const long second_id = this->template add<Kind>(9, &second, &second_context);
    EXPECT_EQ(first.references(), 0);
    EXPECT_EQ(second.references(), 1);

    EXPECT_EQ(this->template deliver<Kind>(first_id), kClientResult);
    EXPECT_EQ(this->template deliver<Kind>(second_id), kClientResult);
    const std::vector<Delivery> got = second.deliveries();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].context, low_32_bits(bits_of(&first_context)));
    EXPECT_EQ(got[1].context, low_32_bits(bits_of(&second_context)));
    EXPECT_TRUE(first.deliveries().empty());

    EXPECT_EQ(this->template remove<Kind>(9, first_id), 1);
    EXPECT_EQ(second.references(), 0);
    EXPECT_EQ(this->template deliver<Kind>(second_id), S_OK);
    EXPECT_EQ(second.deliveries().size(), 2u);

    const size_t from = this->release_object();
    EXPECT_EQ(removals_since(from, Kind::sdk_remove), (std::vector<std::pair<std::uint64_t, long>>{{9, second_id}}));
}

// Cameras and kinds are separate keys: removing one registration leaves the
// others delivering, each to its own client with its own context.
TEST_F(CallbacksTest, RegistrationsOfOtherCamerasAndKindsAreIndependent) {
    RgbPreviewClient* rgb[2] = {&client<RgbPreviewKind>(0), &client<RgbPreviewKind>(1)};
    SnapshotClient* snapshot[2] = {&client<SnapshotKind>(0), &client<SnapshotKind>(1)};
    StreamingClient* streaming[2] = {&client<StreamingKind>(0), &client<StreamingKind>(1)};
    long contexts[3][2] = {};
    const long cameras[2] = {0x7FFFFFFF, LONG_MIN};
    long ids[3][2];
    for (int c = 0; c < 2; ++c) {
        ids[0][c] = add<RgbPreviewKind>(cameras[c], rgb[c], &contexts[0][c]);
        ids[1][c] = add<SnapshotKind>(cameras[c], snapshot[c], &contexts[1][c]);
        ids[2][c] = add<StreamingKind>(cameras[c], streaming[c], &contexts[2][c]);
    }
    EXPECT_EQ(remove<SnapshotKind>(cameras[0], ids[1][0]), 1);

    deliver<RgbPreviewKind>(ids[0][0]);
    deliver<RgbPreviewKind>(ids[0][1]);
    deliver<SnapshotKind>(ids[1][1]);
    deliver<StreamingKind>(ids[2][0]);
    deliver<StreamingKind>(ids[2][1]);

    auto expect_one = [&](const std::vector<Delivery>& got, const long& context) {
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].context, low_32_bits(bits_of(&context)));
    };
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        expect_one(rgb[c]->deliveries(), contexts[0][c]);
        expect_one(streaming[c]->deliveries(), contexts[2][c]);
    }
    EXPECT_TRUE(snapshot[0]->deliveries().empty());
    EXPECT_EQ(snapshot[0]->references(), 0);
    expect_one(snapshot[1]->deliveries(), contexts[1][1]);
}

// Registrations left in force at the last release are removed from the SDK,
// kind by kind, with the widened camera and the SDK's identifier, and only
// then are the interfaces released; one the client removed is not removed
// again.
TEST_F(CallbacksTest, LastReleaseRemovesRegistrationsLeftInForce) {
    RgbPreviewClient& rgb = client<RgbPreviewKind>(0);
    SnapshotClient& snapshot = client<SnapshotKind>(0);
    StreamingClient& streaming = client<StreamingKind>(0);
    StreamingClient& removed = client<StreamingKind>(1);
    long context = 0;
    const long rgb_id = add<RgbPreviewKind>(1, &rgb, &context);
    const long snapshot_id = add<SnapshotKind>(-1, &snapshot, &context);
    const long no_client_id = add<SnapshotKind>(3, nullptr, &context);
    const long streaming_id = add<StreamingKind>(2, &streaming, &context);
    const long removed_id = add<StreamingKind>(6, &removed, &context);
    EXPECT_EQ(remove<StreamingKind>(6, removed_id), 1);

    const size_t from = release_object();
    using Removal = std::pair<std::string, std::pair<std::uint64_t, long>>;
    std::vector<Removal> made;
    const std::vector<rec::Call> all = rec::calls();
    for (size_t i = from; i < all.size(); ++i) made.push_back({all[i].name, {all[i].arg(0).bits, all[i].arg(1).i32()}});
    const std::vector<Removal> expected = {
        {"TolvexRemoveRgbPreviewCallback", {1, rgb_id}},
        {"TolvexRemoveSnapshotCallback", {0xFFFFFFFFFFFFFFFFull, snapshot_id}},
        {"TolvexRemoveSnapshotCallback", {3, no_client_id}},
        {"TolvexRemoveStreamingCallback", {2, streaming_id}},
    };
    EXPECT_EQ(made, expected);

    EXPECT_EQ(rgb.references(), 0);
    EXPECT_EQ(snapshot.references(), 0);
    EXPECT_EQ(streaming.references(), 0);
    for (size_t released_at :
         {rgb.sdk_calls_at_last_release(), snapshot.sdk_calls_at_last_release(), streaming.sdk_calls_at_last_release()})
        EXPECT_EQ(released_at, from + expected.size());
}

// Frames delivered on several threads while other threads add and remove on
// the same camera: every frame carries a context of a live record, a client
// registered for a camera gets its own frames, and every reference is given
// back in the end.
TEST_F(CallbacksTest, DeliveriesRunWhileAddAndRemoveRunOnOtherThreads) {
    constexpr long kCamera = 12;
    constexpr int kRounds = 150;
    RgbPreviewClient& rgb_first = client<RgbPreviewKind>(0);
    RgbPreviewClient& rgb_churn = client<RgbPreviewKind>(1);
    SnapshotClient& snapshot_first = client<SnapshotKind>(0);
    SnapshotClient& snapshot_churn = client<SnapshotKind>(1);
    StreamingClient& streaming_first = client<StreamingKind>(0);
    StreamingClient& streaming_churn = client<StreamingKind>(1);
    long first_context = 0, churn_context = 0;
    // Kept in force by the SDK all along: the churn below removes only its own
    // identifiers, so these records live until the object's last release.
    const long first_ids[3] = {add<RgbPreviewKind>(kCamera, &rgb_first, &first_context),
                               add<SnapshotKind>(kCamera, &snapshot_first, &first_context),
                               add<StreamingKind>(kCamera, &streaming_first, &first_context)};
    std::vector<size_t> first_registrations;
    first_registrations.push_back(registration_of(REC_RGB_PREVIEW, first_ids[0]));
    first_registrations.push_back(registration_of(REC_SNAPSHOT, first_ids[1]));
    first_registrations.push_back(registration_of(REC_STREAMING, first_ids[2]));

    std::atomic<bool> stop{false};
    std::vector<std::thread> deliverers;
    for (int t = 0; t < 4; ++t) {
        deliverers.emplace_back([&, t] {
            test::ComApartment apartment;
            for (size_t round = 0; !stop.load(); ++round)
                rec::invoke_callback(first_registrations[(t + round) % 3], 0x2000 + round, 16, 0);
        });
    }

    std::atomic<int> failures{0};
    auto churn = [&]<class Kind>(Kind, typename Kind::Client& churn_client) {
        test::ComApartment apartment;
        for (int round = 0; round < kRounds; ++round) {
            long id = 0;
            if (Kind::add(*object_.get(), kCamera, &churn_client, &churn_context, &id) != S_OK) ++failures;
            // Only this thread registers this kind for the camera, so its own
            // frame must reach its own interface.
            if (rec::invoke_callback(registration_of(Kind::rec_kind, id), 0x3000, 8, 0) != kClientResult) ++failures;
            VARIANT_BOOL result = 0;
            if (Kind::remove(*object_.get(), kCamera, id, &result) != S_OK || result != 1) ++failures;
        }
    };
    std::thread churners[] = {
        std::thread([&] { churn(RgbPreviewKind{}, rgb_churn); }),
        std::thread([&] { churn(SnapshotKind{}, snapshot_churn); }),
        std::thread([&] { churn(StreamingKind{}, streaming_churn); }),
    };
    for (std::thread& t : churners) t.join();
    stop = true;
    for (std::thread& t : deliverers) t.join();
    EXPECT_EQ(failures.load(), 0);

    const long first = low_32_bits(bits_of(&first_context));
    const long churned = low_32_bits(bits_of(&churn_context));
    auto check = [&](const std::vector<Delivery>& got, const char* name) {
        SCOPED_TRACE(name);
        for (const Delivery& d : got) EXPECT_TRUE(d.context == first || d.context == churned);
    };
    check(rgb_first.deliveries(), "rgb first");
    check(rgb_churn.deliveries(), "rgb churn");
    check(snapshot_first.deliveries(), "snapshot first");
    check(snapshot_churn.deliveries(), "snapshot churn");
    check(streaming_first.deliveries(), "streaming first");
    check(streaming_churn.deliveries(), "streaming churn");
    EXPECT_GE(rgb_churn.deliveries().size(), static_cast<size_t>(kRounds));

    release_object();
    for (long references : {rgb_first.references(), rgb_churn.references(), snapshot_first.references(),
                            snapshot_churn.references(), streaming_first.references(), streaming_churn.references()})
        EXPECT_EQ(references, 0);
}

}  // namespace
