#pragma once
// A context (graph, scaler, resampler...) kept for as long as what it was
// built for stays the same. Each user names what its context depends on in a
// plain key struct with operator==; a different key builds a new context,
// which replaces the old one only once it was built, so a failed build leaves
// the previous context and key in force and the next call tries again.

#include <optional>
#include <utility>

namespace Tramid::Proc {

template <class Key, class Handle>
class CachedContext {
public:
    // The context for `key`: the one in force when it was built for an equal
    // key, else `build(key)`'s result. `build` returns the new handle or
    // throws.
    template <class Build>
    Handle const& Get(Key const& key, Build&& build) {
        if (!Holds(key)) {
            Handle fresh = build(key);
            handle_ = std::move(fresh);
            key_ = key;
        }
        return handle_;
    }

    // True when a context built for an equal key is in force.
    bool Holds(Key const& key) const { return key_ && *key_ == key; }

    // The context in force, whatever it was built for (may be empty).
    Handle const& Current() const { return handle_; }
    Key const* CurrentKey() const { return key_ ? &*key_ : nullptr; }

    // Puts in a context that was built for no recorded key: it answers
    // through Current until the next Get, which builds its own.
    void Adopt(Handle handle) {
        handle_ = std::move(handle);
        key_.reset();
    }

    void Reset() {
        handle_ = Handle();
        key_.reset();
    }

private:
    Handle handle_{};
    std::optional<Key> key_;
};

}  // namespace Tramid::Proc
