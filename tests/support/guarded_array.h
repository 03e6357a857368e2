#pragma once
// A client array placed right before a page the process may not touch, so
// that the server reading one element too many faults instead of passing
// unnoticed. With no elements it points at that page.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

template <class T>
class GuardedArray {
public:
    explicit GuardedArray(const std::vector<T>& items) {
        const size_t size = items.size() * sizeof(T);
        const size_t pages = size / kPage + 2;
        base_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, pages * kPage, MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        VirtualProtect(base_ + (pages - 1) * kPage, kPage, PAGE_NOACCESS, &previous);
        data_ = reinterpret_cast<T*>(base_ + (pages - 1) * kPage - size);
        if (size) std::memcpy(data_, items.data(), size);
    }
    GuardedArray(const GuardedArray&) = delete;
    GuardedArray& operator=(const GuardedArray&) = delete;
    ~GuardedArray() { VirtualFree(base_, 0, MEM_RELEASE); }

    T* data() const { return data_; }

private:
    static constexpr size_t kPage = 4096;
    std::uint8_t* base_ = nullptr;
    T* data_ = nullptr;
};

}  // namespace test
