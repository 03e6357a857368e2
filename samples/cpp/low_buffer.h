// Memory for the frame buffers that a client hands to tolvexAPICOM.
//
// The interface carries every buffer address as a 32-bit long, and the server
// sign-extends it back to 64 bits for the camera SDK. An address survives
// that trip only if it lies below 2 GiB (0x80000000): malloc, new and
// VirtualAlloc without an address give higher ones in a 64-bit process, and
// the SDK would then write somewhere else entirely. LowBuffer reserves its
// block in the low 2 GiB itself, by walking the free regions of the address
// space there and taking the first that fits. Header-only, so that it can be
// copied into any client.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <utility>

class LowBuffer {
public:
    LowBuffer() = default;
    // A zeroed block of `bytes` below 2 GiB; empty (false) when none is free.
    explicit LowBuffer(size_t bytes) : data_(allocate(bytes)), size_(data_ ? bytes : 0) {}
    LowBuffer(LowBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    LowBuffer& operator=(LowBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~LowBuffer() {
        if (data_) VirtualFree(data_, 0, MEM_RELEASE);
    }

    explicit operator bool() const { return data_ != nullptr; }
    unsigned char* data() const { return static_cast<unsigned char*>(data_); }
    size_t size() const { return size_; }
    // The address as the interface carries it.
    long address() const { return static_cast<long>(reinterpret_cast<intptr_t>(data_)); }

private:
    static void* allocate(size_t bytes) {
        constexpr uintptr_t kLimit = uintptr_t{1} << 31;
        constexpr uintptr_t kGranularity = 64 * 1024;  // VirtualAlloc's allocation granularity
        if (bytes == 0 || bytes >= kLimit) return nullptr;
        MEMORY_BASIC_INFORMATION region;
        for (uintptr_t address = kGranularity; address + bytes <= kLimit;) {
            if (!VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region)) break;
            const uintptr_t end = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
            const uintptr_t start = (address + kGranularity - 1) & ~(kGranularity - 1);
            // Another thread may take the region first: then look further on.
            if (region.State == MEM_FREE && start + bytes <= end)
                if (void* block =
                        VirtualAlloc(reinterpret_cast<void*>(start), bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))
                    return block;
            address = end > address ? end : address + kGranularity;
        }
        return nullptr;
    }

    void* data_ = nullptr;
    size_t size_ = 0;
};
