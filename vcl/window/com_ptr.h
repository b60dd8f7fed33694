// Owner of one reference to a COM interface: releases it on destruction, move-only.
#pragma once

#include <objbase.h>

#include <utility>

namespace vcl {

template <typename Interface>
class ComPtr {
  public:
    ComPtr() noexcept = default;
    ~ComPtr() { reset(); }

    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }

    Interface* get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // For a call that hands out a reference through an out parameter; releases the current one first.
    Interface** put() noexcept {
        reset();
        return &pointer_;
    }

    void reset() noexcept {
        if (Interface* old = std::exchange(pointer_, nullptr)) {
            old->Release();
        }
    }

  private:
    Interface* pointer_ = nullptr;
};

}  // namespace vcl
