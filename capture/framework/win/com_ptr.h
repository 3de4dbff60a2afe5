/*
 * Adds a reference when built from a raw pointer or copied, takes it over when moved, and releases
 * it on reset or destruction.
 */
#pragma once
// Owns one COM reference.

#include <unknwn.h>

#include <utility>

namespace satlyx::framework {

template <typename T>
class ComPtr {
   public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to p.
    explicit ComPtr(T* p) : p_(p)
    {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    // Taken by value: the swap leaves the old reference in the parameter, whose destructor
    // releases it, so self-assignment works too.
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset()
    {
        // The member is cleared before Release, so code run by the release finds it already null.
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // For out parameters that hand over a reference.
    T** Receive()
    {
        // Without this the callee would overwrite, and leak, a reference still held.
        Reset();
        return &p_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
    // The caller takes over the reference and must release it.
    T* Detach() { return std::exchange(p_, nullptr); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    template <typename U>
    HRESULT As(ComPtr<U>& out) const
    {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(__uuidof(U), out.ReceiveVoid());
    }

   private:
    T* p_ = nullptr;
};

}  // namespace satlyx::framework
