#pragma once
// Intrusive reference counting shared by every host-visible object.

#include <atomic>

namespace Tramid {

class IRefCountable {
public:
    virtual ~IRefCountable() = default;
    virtual long AddRef() const = 0;
    virtual long GetRefCount() const = 0;
    // Returns the count after decrementing; the object is gone when it is 0.
    virtual long Release() const = 0;
};

// The embedded counter. A fresh object has count 0: the creator's first
// reference makes it 1.
class RefCountImpl {
public:
    RefCountImpl() = default;
    RefCountImpl(RefCountImpl const&) : count_(0) {}
    RefCountImpl& operator=(RefCountImpl const&) { return *this; }

    long AddRefImpl() const { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    long ReleaseImpl() const { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    long GetRefCountImpl() const { return count_.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<long> count_{0};
};

inline void intrusive_ptr_add_ref(IRefCountable const* p) {
    p->AddRef();
}
inline void intrusive_ptr_release(IRefCountable const* p) {
    p->Release();
}

// The counting operations as a protected base, for classes that reach
// IRefCountable through their interfaces (it is a virtual base there) and
// are created only by their own Create functions.
class RefCountedBase : public virtual IRefCountable {
public:
    long AddRef() const override { return counter_.AddRefImpl(); }
    long GetRefCount() const override { return counter_.GetRefCountImpl(); }
    long Release() const override {
        long const left = counter_.ReleaseImpl();
        if (left == 0)
            delete this;
        return left;
    }

protected:
    RefCountedBase() = default;
    ~RefCountedBase() override = default;

private:
    RefCountImpl counter_;
};

// Completes a host class with the counting operations. Base must derive
// virtually from IRefCountable.
template <class Base>
class RefCounted : public Base, public RefCountedBase {
public:
    using Base::Base;
};

}  // namespace Tramid
