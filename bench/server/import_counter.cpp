/*
 * Redirects a loaded module's imported allocation functions to counting forwarders. A table pairs
 * each DLL and function name with a forwarder and the slot for the real address; the patcher walks
 * the module's import directory, and on a match saves the address in that slot and writes the
 * forwarder over it. From then on calls through those entries add to one shared atomic counter,
 * which callers read before and after the work they measure.
 */
#include "import_counter.h"

#include <oleauto.h>

#include <atomic>
#include <cstring>

namespace bench {
namespace {

std::atomic<long long> g_allocations{0};

// One forwarder per patched function: counts, then calls the original.
template <int Id, class Result, class... Args>
struct Counted {
    // Filled in by the patcher before any call can arrive. Id keeps the slots apart where
    // signatures match: LocalAlloc and GlobalAlloc would otherwise share one.
    static inline Result (*original)(Args...) = nullptr;
    static Result call(Args... args) {
        // Counted before the call, so a failed allocation counts too. Relaxed order is enough
        // because no other data depends on the counter.
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        return original(args...);
    }
};

struct Patch {
    const char* module;  // as the import directory names it, any case
    const char* name;
    void** original;
    void* forwarder;
};

// The unnamed pointer serves only to deduce the signature; its null value is never used.
template <int Id, class Result, class... Args>
Patch patch(const char* module, const char* name, Result (*)(Args...)) {
    using C = Counted<Id, Result, Args...>;
    return {module, name, reinterpret_cast<void**>(&C::original), reinterpret_cast<void*>(&C::call)};
}

// Signatures only; the originals are what the table held.
using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);
using Realloc = void* (*)(void*, size_t);
using AlignedMalloc = void* (*)(size_t, size_t);
using HeapAllocFn = LPVOID (*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocFn = LPVOID (*)(HANDLE, DWORD, LPVOID, SIZE_T);
using LocalAllocFn = HLOCAL (*)(UINT, SIZE_T);
using CoTaskMemAllocFn = LPVOID (*)(SIZE_T);
using CoTaskMemReallocFn = LPVOID (*)(LPVOID, SIZE_T);
using SysAllocStringFn = BSTR (*)(const OLECHAR*);
using SysAllocStringLenFn = BSTR (*)(const OLECHAR*, UINT);
using SysAllocStringByteLenFn = BSTR (*)(LPCSTR, UINT);

const Patch kPatches[] = {
    patch<0>("msvcrt.dll", "malloc", Malloc{}),
    patch<1>("msvcrt.dll", "calloc", Calloc{}),
    patch<2>("msvcrt.dll", "realloc", Realloc{}),
    patch<3>("msvcrt.dll", "_aligned_malloc", AlignedMalloc{}),
    patch<4>("kernel32.dll", "HeapAlloc", HeapAllocFn{}),
    patch<5>("kernel32.dll", "HeapReAlloc", HeapReAllocFn{}),
    patch<6>("kernel32.dll", "LocalAlloc", LocalAllocFn{}),
    patch<7>("kernel32.dll", "GlobalAlloc", LocalAllocFn{}),
    patch<8>("ole32.dll", "CoTaskMemAlloc", CoTaskMemAllocFn{}),
    patch<9>("ole32.dll", "CoTaskMemRealloc", CoTaskMemReallocFn{}),
    patch<10>("oleaut32.dll", "SysAllocString", SysAllocStringFn{}),
    patch<11>("oleaut32.dll", "SysAllocStringLen", SysAllocStringLenFn{}),
    patch<12>("oleaut32.dll", "SysAllocStringByteLen", SysAllocStringByteLenFn{}),
};

template <class T>
T* at(HMODULE module, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

void write_entry(ULONG_PTR* entry, void* value) {
    DWORD protection = 0;
    VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection);
    *entry = reinterpret_cast<ULONG_PTR>(value);
    // Puts the old protection back; the call requires somewhere to store the previous one, so the
    // variable is reused.
    VirtualProtect(entry, sizeof *entry, protection, &protection);
}

}  // namespace

// Call once per module: a second pass would save the forwarder as its own original, and the next
// call would recurse without end.
bool count_allocations_of(HMODULE module) {
    const auto* dos = at<IMAGE_DOS_HEADER>(module, 0);
    const auto* nt = at<IMAGE_NT_HEADERS64>(module, dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress) return false;
    bool any = false;
    for (auto* imports = at<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress); imports->Name; ++imports) {
        const char* dll = at<char>(module, imports->Name);
        // The two arrays run in step: this one still holds the names after loading, while the
        // other holds the resolved addresses.
        auto* names = at<IMAGE_THUNK_DATA64>(module, imports->OriginalFirstThunk);
        auto* entries = at<IMAGE_THUNK_DATA64>(module, imports->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++entries) {
            // Imports by ordinal carry no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
            const char* name = at<IMAGE_IMPORT_BY_NAME>(module, names->u1.AddressOfData)->Name;
            for (const Patch& p : kPatches) {
                if (_stricmp(dll, p.module) != 0 || std::strcmp(name, p.name) != 0) continue;
                *p.original = reinterpret_cast<void*>(entries->u1.Function);
                // Switched only after the original is saved, since another thread may call through
                // the entry at once.
                write_entry(reinterpret_cast<ULONG_PTR*>(&entries->u1.Function), p.forwarder);
                any = true;
            }
        }
    }
    return any;
}

long long allocations() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace bench
