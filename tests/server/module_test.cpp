// The class object, creation, aggregation and the rule by which the library
// may be unloaded.

#include <windows.h>
#include <ocidl.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/server_module.h"

namespace {

using test::ComPtr;
using test::ServerModule;

// Drives the server library through its class object, factory and objects, and reads
// can_unload_now to tell whether something still holds the module. The fixture checks for S_OK
// before and after each test, so a test must give back every reference and lock it takes, or its
// own TearDown reports it. The tests share one ServerModule, while the apartment is a fixture
// member that outlasts both checks. The later tests build up from requests for the class object to
// single objects and finally to an aggregate, where counts and queries have to reach an outer
// object.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(module().can_unload_now(), S_OK) << "an earlier test left the module locked"; }
    void TearDown() override { EXPECT_EQ(module().can_unload_now(), S_OK) << "the test left the module locked"; }
    static ServerModule& module() { return ServerModule::get(); }

    test::ComApartment apartment_;
};

// First in this program, so the class object does not exist yet: threads that
// ask for it at once all receive the one object.
TEST_F(ModuleTest, ConcurrentFirstRequestsShareOneClassObject) {
    constexpr int kThreads = 8;
    // The slots start as null, so a request that failed without writing its result shows as a null
    // or unequal pointer below.
    std::vector<IUnknown*> received(kThreads, nullptr);
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            module().get_class_object(CLSID_tolvexCOM, IID_IUnknown, reinterpret_cast<void**>(&received[i]));
        });
    }
    // The threads spin until this store, so that their requests start as close together as
    // possible; starting them one by one could let the first finish alone.
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads) thread.join();
    for (IUnknown* object : received) EXPECT_EQ(object, received[0]);
    // Eight failed requests would all be null and so compare equal above; this check rules that
    // out.
    ASSERT_NE(received[0], nullptr);
    EXPECT_EQ(module().can_unload_now(), S_FALSE);
    // Each request was given a reference of its own, so eight releases are needed before TearDown
    // finds the module unlocked.
    for (IUnknown* object : received) object->Release();
}

TEST_F(ModuleTest, HeldClassObjectKeepsTheModuleLoaded) {
    ComPtr<IClassFactory> factory = module().class_factory();
    EXPECT_EQ(module().can_unload_now(), S_FALSE);
    factory.reset();
    EXPECT_EQ(module().can_unload_now(), S_OK);
}

TEST_F(ModuleTest, ClassObjectIsCreatedOnce) {
    ComPtr<IClassFactory> first = module().class_factory();
    ComPtr<IUnknown> second;
    ASSERT_EQ(module().get_class_object(CLSID_tolvexCOM, IID_IUnknown, reinterpret_cast<void**>(second.put())), S_OK);
    // The first reference is still held here, so equal addresses mean one object and not a new one
    // placed in freed memory.
    EXPECT_EQ(static_cast<IUnknown*>(first.get()), second.get());
}

TEST_F(ModuleTest, ClassObjectRequests) {
    // Starting from a non-null value shows that a failing request itself clears the result.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(module().get_class_object(IID_IDispatch, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(module().get_class_object(CLSID_tolvexCOM, IID_IClassFactory, nullptr), E_POINTER);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(module().get_class_object(CLSID_tolvexCOM, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ModuleTest, LockServerKeepsTheModuleLoadedUntilUnlocked) {
    // The temporary factory pointer is released at the end of this statement, so what holds the
    // module at the next check is the lock alone.
    module().class_factory()->LockServer(TRUE);
    EXPECT_EQ(module().can_unload_now(), S_FALSE);
    module().class_factory()->LockServer(FALSE);
    EXPECT_EQ(module().can_unload_now(), S_OK);
}

TEST_F(ModuleTest, LiveObjectKeepsTheModuleLoadedUntilItsLastRelease) {
    ComPtr<ItolvexCOM> object = module().create();
    ASSERT_TRUE(object);
    object->AddRef();
    // Creation gives one reference and AddRef makes it two, so Release must return 1 and the
    // object must still hold the module.
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(module().can_unload_now(), S_FALSE);
    object.reset();
    EXPECT_EQ(module().can_unload_now(), S_OK);
}

TEST_F(ModuleTest, FailedCreationGivesTheModuleLockBack) {
    ComPtr<IClassFactory> factory = module().class_factory();
    void* out = reinterpret_cast<void*>(1);
    // The object does not offer this interface, so creation fails late; TearDown then shows
    // whether the failed attempt left a lock behind.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IConnectionPointContainer, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ItolvexCOM, nullptr), E_POINTER);
}

// An outer object that counts what reaches it through the aggregate.
class Outer final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        ++queries;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Nothing is deleted at zero, because the outer object lives on the test's stack; its count
    // starts at 1 for that owner.
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    std::atomic<int> queries{0};
    std::atomic<ULONG> references{1};
};

TEST_F(ModuleTest, AggregateDelegatesToTheOuterObject) {
    ComPtr<IClassFactory> factory = module().class_factory();
    Outer outer;
    void* out = reinterpret_cast<void*>(1);
    // COM allows an aggregate to be created through IUnknown only, since the outer object needs
    // the inner, non-delegating one to control its lifetime.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_ItolvexCOM, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);

    ComPtr<IUnknown> inner;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(inner.put())), S_OK);
    EXPECT_EQ(outer.references, 1u) << "creating the aggregate must not count on the outer object";

    // The inner IUnknown answers for itself and hands out the contained interfaces.
    ComPtr<IUnknown> inner_again;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(inner_again.put())), S_OK);
    EXPECT_EQ(inner_again.get(), inner.get());
    ComPtr<ItolvexCOM> contained;
    ASSERT_EQ(inner->QueryInterface(IID_ItolvexCOM, reinterpret_cast<void**>(contained.put())), S_OK);
    EXPECT_EQ(outer.references, 2u) << "the contained interface counts on the outer object";
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put())), S_OK);
    EXPECT_EQ(static_cast<void*>(dispatch.get()), static_cast<void*>(contained.get()));

    // The contained interface's IUnknown is the outer object's.
    ComPtr<IUnknown> identity;
    int queries_before = outer.queries;
    ASSERT_EQ(contained->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.put())), S_OK);
    EXPECT_EQ(identity.get(), static_cast<IUnknown*>(&outer));
    // One more query at the outer object proves that the contained interface forwarded the request
    // instead of answering it itself.
    EXPECT_EQ(outer.queries, queries_before + 1);
    identity.reset();

    EXPECT_EQ(module().can_unload_now(), S_FALSE);
    // The contained interfaces go first: their releases count on the outer object (3, 2, 1), while
    // the inner IUnknown keeps the memory behind them alive.
    dispatch.reset();
    contained.reset();
    EXPECT_EQ(outer.references, 1u);
    inner_again.reset();
    inner.reset();
    factory.reset();
    EXPECT_EQ(module().can_unload_now(), S_OK);
}

}  // namespace
