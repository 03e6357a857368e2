// Callbacks across apartments and the library's lifetime under them, end to
// end: the server as a user registers it, created, loaded and unloaded by
// COM, beside the simulated SDK. Every wait is bounded; a call that never
// returns ends the program with a message instead of hanging it.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "tests/simulator/callback_client.h"
#include "tests/simulator/sim_support.h"
#include "tests/support/server_module.h"

using namespace simtest;
using test::ComPtr;

namespace {

constexpr long kMonoCamera = 1;  // 100 frames a second

// Runs `body` on a thread of its own and waits for it, at most `limit`: a
// body still running then is a deadlock, and the program ends at once.
void bounded(const char* what, std::function<void()> body, DWORD limit_ms = 20000) {
    std::thread worker(std::move(body));
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (DWORD waited = 0; !done; waited += 10) {
            if (waited >= limit_ms) {
                std::fprintf(stderr, "%s: still blocked after %lu ms\n", what, static_cast<unsigned long>(limit_ms));
                std::fflush(stderr);
                std::_Exit(3);
            }
            Sleep(10);
        }
    });
    worker.join();
    done = true;
    watchdog.join();
}

ComPtr<ItolvexCOM> create_server() {
    ComPtr<ItolvexCOM> object;
    EXPECT_EQ(CoCreateInstance(CLSID_tolvexCOM, nullptr, CLSCTX_INPROC_SERVER, IID_ItolvexCOM,
                               reinterpret_cast<void**>(object.put())),
              S_OK);
    return object;
}

// Stops the camera's stream and closes it, through the object where the call
// under test kept it, or through a new one where it released the last
// reference; the object is released after.
void stop_and_close(ComPtr<ItolvexCOM>& object, long camera) {
    ComPtr<ItolvexCOM> cleanup = object ? std::move(object) : create_server();
    VARIANT_BOOL ok = 0;
    cleanup->StreamVideoControl(camera, STOP_STREAMING, 0, &ok);
    cleanup->CameraClose(camera, &ok);
}

// Counts frames; `on_frame` runs inside each.
class FrameCounter : public CallbackClient<ItolvexCOMStreamingCallback> {
public:
    STDMETHODIMP StreamingCallback(long, long, unsigned long) override {
        ++inside;
        if (on_frame) on_frame();
        ++frames;
        thread = GetCurrentThreadId();
        --inside;
        return S_OK;
    }

    std::function<void()> on_frame;
    std::atomic<int> frames{0}, inside{0};
    std::atomic<DWORD> thread{0};
};

// The same, free-threaded: it may be called on any thread, so the server
// calls it directly whatever apartment added it.
class AgileFrameCounter final : public FrameCounter {
public:
    AgileFrameCounter() { CoCreateFreeThreadedMarshaler(this, marshaler_.put()); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IMarshal)) return marshaler_->QueryInterface(riid, ppv);
        return FrameCounter::QueryInterface(riid, ppv);
    }

private:
    ComPtr<IUnknown> marshaler_;
};

// A camera that streams for the scope, opened and closed through `object`.
class Stream {
public:
    Stream(ItolvexCOM* object, long number) : object_(object) {
        EXPECT_EQ(object_->CameraOpen(number, &camera_), S_OK);
        EXPECT_NE(camera_, 0);
    }
    void start() {
        VARIANT_BOOL ok = 0;
        EXPECT_EQ(object_->StreamVideoControl(camera_, START_STREAMING, 0, &ok), S_OK);
        EXPECT_EQ(ok, 1);
    }
    long camera() const { return camera_; }

private:
    ItolvexCOM* object_;
    long camera_ = 0;
};

// What the process writes to the debugger output while it lives, as a
// debugger sees it: OutputDebugString raises an exception that carries the
// text, and a handler sees it first.
class DebugOutput {
public:
    DebugOutput() : handler_(AddVectoredExceptionHandler(1, &DebugOutput::seen)) { current_ = this; }
    ~DebugOutput() {
        RemoveVectoredExceptionHandler(handler_);
        current_ = nullptr;
    }
    std::string text() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    static LONG CALLBACK seen(EXCEPTION_POINTERS* exception) {
        const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
        if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && record.NumberParameters >= 2 && current_) {
            const std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->text_ += reinterpret_cast<const char*>(record.ExceptionInformation[1]);
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }

    static inline DebugOutput* current_ = nullptr;
    void* handler_;
    std::mutex mutex_;
    std::string text_;
};

// The message loop of a single-threaded apartment until `done`.
void pump_until(const std::function<bool()>& done, DWORD limit_ms = 20000) {
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < limit_ms) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
}

// Each call that ends a stream's deliveries and waits for the one in progress.
struct EndingCall {
    const char* call;
    std::function<void(ComPtr<ItolvexCOM>&, long camera, long id)> end;
};
const EndingCall kEndingCalls[] = {
    {"RemoveStreamingCallback",
     [](ComPtr<ItolvexCOM>& object, long camera, long id) {
         VARIANT_BOOL ok = 0;
         EXPECT_EQ(object->RemoveStreamingCallback(camera, id, &ok), S_OK);
         EXPECT_EQ(ok, 1);
     }},
    {"StreamVideoControl(STOP_STREAMING)",
     [](ComPtr<ItolvexCOM>& object, long camera, long) {
         VARIANT_BOOL ok = 0;
         EXPECT_EQ(object->StreamVideoControl(camera, STOP_STREAMING, 0, &ok), S_OK);
         EXPECT_EQ(ok, 1);
     }},
    {"CameraClose",
     [](ComPtr<ItolvexCOM>& object, long camera, long) {
         VARIANT_BOOL ok = 0;
         EXPECT_EQ(object->CameraClose(camera, &ok), S_OK);
         EXPECT_EQ(ok, 1);
     }},
    {"the last Release", [](ComPtr<ItolvexCOM>& object, long, long) { object.reset(); }},
};

// A client that releases its last reference to the object inside a frame,
// while another thread asks COM to free unused libraries without delay: the
// library must stay until that delivery has left it. (Creating an object
// while COM frees libraries is a race of COM's own, which its unload delay
// exists for, so the two never overlap here.)
TEST(LibraryLifetime, ReleaseInsideACallbackWhileCOMFreesUnusedLibraries) {
    bounded("the unload race", [] {
        test::ComApartment apartment;
        std::mutex creating;
        std::atomic<bool> finished{false};
        std::thread freeing([&] {
            test::ComApartment mta;
            while (!finished) {
                const std::lock_guard<std::mutex> apart(creating);
                CoFreeUnusedLibrariesEx(0, 0);
            }
        });
        long camera = 0;
        {
            const std::lock_guard<std::mutex> apart(creating);
            ComPtr<ItolvexCOM> first = create_server();
            VARIANT_BOOL ok = 0;
            ASSERT_EQ(first->CameraOpen(kMonoCamera, &camera), S_OK);
            ASSERT_EQ(first->StreamVideoControl(camera, START_STREAMING, 0, &ok), S_OK);
        }
        // The camera stays open and streaming: it belongs to the SDK.
        int unloaded = 0;
        for (int i = 0; i < 200; ++i) {
            FrameCounter client;
            std::atomic<bool> armed{false}, released{false};
            ItolvexCOM* held = nullptr;  // the callback's reference, its last
            client.on_frame = [&] {
                if (!armed) return;
                if (ItolvexCOM* last = std::exchange(held, nullptr)) {
                    last->Release();
                    Sleep(i % 4);  // time for COM to unload whatever it may
                    released = true;
                }
            };
            {
                const std::lock_guard<std::mutex> apart(creating);
                ComPtr<ItolvexCOM> object = create_server();
                ASSERT_TRUE(object);
                long id = 0, context = 0;
                ASSERT_EQ(object->AddStreamingCallback(camera, &client, &context, &id), S_OK);
                held = object.detach();
                armed = true;
            }
            ASSERT_TRUE(eventually([&] { return released.load() && client.inside == 0; }, 10s)) << "iteration " << i;
            if (!GetModuleHandleW(L"tolvexAPICOM.dll")) ++unloaded;
        }
        finished = true;
        freeing.join();
        EXPECT_GT(unloaded, 0) << "COM never unloaded the library: the race was not run";
        ComPtr<ItolvexCOM> last = create_server();
        VARIANT_BOOL ok = 0;
        EXPECT_EQ(last->StreamVideoControl(camera, STOP_STREAMING, 0, &ok), S_OK);
        EXPECT_EQ(last->CameraClose(camera, &ok), S_OK);
    });
}

// The object lives in a single-threaded apartment; a client in the
// multithreaded one adds its callback through a proxy. Every frame reaches
// the client while the object's apartment pumps messages.
TEST(Apartments, CallbackAddedThroughAProxyToAnObjectOfASingleThreadedApartment) {
    FrameCounter client;
    bounded("the proxied callback", [&] {
        test::ComApartment apartment;
        IStream* marshalled = nullptr;
        std::atomic<bool> ready{false}, quit{false};
        std::thread sta([&] {
            test::ComApartment own(COINIT_APARTMENTTHREADED);
            ComPtr<ItolvexCOM> object = create_server();
            EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_ItolvexCOM, object.get(), &marshalled), S_OK);
            ready = true;
            pump_until([&] { return quit.load(); }, 60000);
        });
        ASSERT_TRUE(eventually([&] { return ready.load(); }, 10s));
        ComPtr<ItolvexCOM> proxy;
        ASSERT_EQ(CoGetInterfaceAndReleaseStream(marshalled, IID_ItolvexCOM, reinterpret_cast<void**>(proxy.put())),
                  S_OK);
        {
            Stream stream(proxy.get(), kMonoCamera);
            long id = 0, context = 0;
            ASSERT_EQ(proxy->AddStreamingCallback(stream.camera(), &client, &context, &id), S_OK);
            EXPECT_GT(id, 0);
            stream.start();
            EXPECT_TRUE(eventually([&] { return client.frames >= 50; }, 15s)) << client.frames << " frames";
            VARIANT_BOOL ok = 0;
            ASSERT_EQ(proxy->RemoveStreamingCallback(stream.camera(), id, &ok), S_OK);
            EXPECT_EQ(ok, 1);
            const int frames = client.frames;
            EXPECT_EQ(client.inside, 0);
            Sleep(100);
            EXPECT_EQ(client.frames, frames) << "a frame after Remove returned";
            EXPECT_EQ(proxy->StreamVideoControl(stream.camera(), STOP_STREAMING, 0, &ok), S_OK);
            EXPECT_EQ(proxy->CameraClose(stream.camera(), &ok), S_OK);
            proxy.reset();
            quit = true;
            sta.join();
        }
    });
}

// A callback object of a single-threaded apartment, added there, is called
// on that apartment's thread, while it pumps; not on the SDK's.
TEST(Apartments, CallbackOfASingleThreadedApartmentRunsOnItsThread) {
    bounded("the apartment's callback", [] {
        test::ComApartment own(COINIT_APARTMENTTHREADED);
        ComPtr<ItolvexCOM> object = create_server();
        FrameCounter client;
        Stream stream(object.get(), kMonoCamera);
        long id = 0, context = 0;
        ASSERT_EQ(object->AddStreamingCallback(stream.camera(), &client, &context, &id), S_OK);
        stream.start();
        pump_until([&] { return client.frames >= 20; });
        EXPECT_GE(client.frames, 20);
        EXPECT_EQ(client.thread, GetCurrentThreadId());
        // Removing, stopping and closing while frames are on their way into
        // this apartment: each wait serves it.
        VARIANT_BOOL ok = 0;
        EXPECT_EQ(object->RemoveStreamingCallback(stream.camera(), id, &ok), S_OK);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(object->StreamVideoControl(stream.camera(), STOP_STREAMING, 0, &ok), S_OK);
        EXPECT_EQ(object->CameraClose(stream.camera(), &ok), S_OK);
        EXPECT_EQ(ok, 1);
        object.reset();
        EXPECT_EQ(client.references, 0);
    });
}

// A client in a single-threaded apartment adds its callback through a proxy
// and its apartment ends without removing it: every delivery from then on
// fails, and the failures are counted, not hidden. Their count and the last
// error reach the debugger output once, as the registration ends. (The
// stream starts once the apartment has ended: under Wine a call still on its
// way into an apartment that ends is never answered.)
TEST(Apartments, DeliveriesIntoAnApartmentThatHasEndedAreCountedAndReported) {
    FrameCounter client;
    bounded("the ended apartment", [&] {
        test::ComApartment apartment;
        DebugOutput output;
        ComPtr<ItolvexCOM> object = create_server();
        Stream stream(object.get(), kMonoCamera);
        IStream* marshalled = nullptr;
        ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_ItolvexCOM, object.get(), &marshalled), S_OK);
        long id = 0;
        std::thread sta([&] {
            test::ComApartment own(COINIT_APARTMENTTHREADED);
            ComPtr<ItolvexCOM> proxy;
            ASSERT_EQ(CoGetInterfaceAndReleaseStream(marshalled, IID_ItolvexCOM, reinterpret_cast<void**>(proxy.put())),
                      S_OK);
            long context = 0;
            ASSERT_EQ(proxy->AddStreamingCallback(stream.camera(), &client, &context, &id), S_OK);
        });
        sta.join();
        ASSERT_GT(id, 0);
        stream.start();
        Sleep(300);  // some 30 frames, none of which can arrive
        EXPECT_EQ(client.frames, 0);
        EXPECT_EQ(output.text().find("failed"), std::string::npos) << "reported before the registration ended";
        VARIANT_BOOL ok = 0;
        ASSERT_EQ(object->RemoveStreamingCallback(stream.camera(), id, &ok), S_OK);
        EXPECT_EQ(ok, 1);
        const std::string text = output.text();
        std::smatch found;
        ASSERT_TRUE(std::regex_search(text, found,
                                      std::regex("tolvexAPICOM: ([0-9]+) deliveries to the streaming callback of "
                                                 "camera 0x[0-9A-F]{8} failed, the last with 0x(8[0-9A-F]{7})\\n")))
            << text;
        EXPECT_GE(std::stol(found[1]), 10) << text;
        EXPECT_EQ(text.find("failed", found.position(0) + found.length(0)), std::string::npos) << "once: " << text;
        EXPECT_EQ(object->StreamVideoControl(stream.camera(), STOP_STREAMING, 0, &ok), S_OK);
        EXPECT_EQ(object->CameraClose(stream.camera(), &ok), S_OK);
    });
    EXPECT_EQ(client.references, 0);
}

// A callback delivered into its single-threaded apartment ends its own
// deliveries: each call that waits for them runs where the SDK delivers, which
// then does not wait for itself, rather than waiting for a delivery that waits
// for it; once it returns no frame arrives.
TEST(Apartments, EndingDeliveriesInsideACallbackOfASingleThreadedApartment) {
    for (const EndingCall& c : kEndingCalls) {
        SCOPED_TRACE(c.call);
        bounded(c.call, [&] {
            test::ComApartment own(COINIT_APARTMENTTHREADED);
            ComPtr<ItolvexCOM> object = create_server();
            FrameCounter client;
            Stream stream(object.get(), kMonoCamera);
            long id = 0, context = 0;
            std::atomic<bool> ended{false};
            client.on_frame = [&] {
                if (!ended.exchange(true)) c.end(object, stream.camera(), id);
            };
            ASSERT_EQ(object->AddStreamingCallback(stream.camera(), &client, &context, &id), S_OK);
            stream.start();
            pump_until([&] { return ended && client.inside == 0; }, 10000);
            ASSERT_TRUE(ended);
            pump_until([] { return false; }, 150);
            EXPECT_EQ(client.frames, 1) << "a frame after the call returned";
            stop_and_close(object, stream.camera());
            EXPECT_EQ(client.references, 0);
        });
    }
}

// A window's thread ends a stream's deliveries while the callback, on the
// SDK's thread, is inside SendMessage to that window: each call that waits
// for the delivery lets the message through, and once it returns no frame
// arrives.
TEST(Apartments, EndingDeliveriesWhileTheCallbackSendsToTheWaitingThread) {
    for (const EndingCall& c : kEndingCalls) {
        SCOPED_TRACE(c.call);
        bounded(c.call, [&] {
            test::ComApartment own(COINIT_APARTMENTTHREADED);
            const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
            ASSERT_NE(window, nullptr);
            ComPtr<ItolvexCOM> object = create_server();
            AgileFrameCounter client;
            const HANDLE sending = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            std::atomic<int> delivered{0};
            client.on_frame = [&] {
                SetEvent(sending);
                SendMessageW(window, WM_NULL, 0, 0);
                ++delivered;
            };
            Stream stream(object.get(), kMonoCamera);
            long id = 0, context = 0;
            ASSERT_EQ(object->AddStreamingCallback(stream.camera(), &client, &context, &id), S_OK);
            stream.start();
            // Not pumping: the delivery is now blocked inside SendMessage.
            ASSERT_EQ(WaitForSingleObject(sending, 10000), WAIT_OBJECT_0);
            c.end(object, stream.camera(), id);
            EXPECT_EQ(client.inside, 0);
            const int frames = client.frames;
            Sleep(100);
            pump_until([] { return false; }, 50);
            EXPECT_EQ(client.frames, frames) << "a frame after the call returned";
            stop_and_close(object, stream.camera());
            EXPECT_EQ(client.references, 0);
            CloseHandle(sending);
            DestroyWindow(window);
        });
    }
}

}  // namespace
