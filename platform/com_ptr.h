#pragma once
// Owns one COM reference.

#include <unknwn.h>

#include <utility>

namespace platform {

template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(ComPtr&& other) noexcept : pointer_(other.detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        reset(other.detach());
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // For an out parameter: drops what is held, then lends the slot.
    Interface** put() {
        reset();
        return &pointer_;
    }
    Interface* detach() { return std::exchange(pointer_, nullptr); }
    // Takes the pointer out before releasing, so a re-entrant call never sees it.
    void reset(Interface* pointer = nullptr) {
        if (Interface* old = std::exchange(pointer_, pointer)) old->Release();
    }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace platform
