// A caller's callback and its user value, stored and read as one unit. The
// decoder thread calls it; Set replaces or removes it from any thread, and
// once Set has returned the old pair is called no more: a call in progress on
// another thread is waited for (one on the calling thread, from inside the
// callback itself, is not). So a callback must not wait for a thread that is
// setting it, just as it must not wait for a thread that closes its session.
#pragma once

#include <condition_variable>
#include <mutex>

namespace camlink {

template <class Fn>
class CallbackSlot {
public:
    CallbackSlot() = default;
    CallbackSlot(const CallbackSlot &) = delete;
    CallbackSlot &operator=(const CallbackSlot &) = delete;

    void Set(Fn fn, void *user)
    {
        std::unique_lock<std::mutex> g(lock_);
        fn_ = fn;
        user_ = user;
        const int own = current_ == this ? 1 : 0;
        idle_.wait(g, [&] { return inFlight_ <= own; });
    }

    Fn Get() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return fn_;
    }

    bool IsSet() const { return Get() != nullptr; }

    // Calls fn(owner, user, args...) when a callback is set; false when none is.
    template <class... Args>
    bool Call(void *owner, Args... args)
    {
        Fn fn;
        void *user;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!fn_)
                return false;
            fn = fn_;
            user = user_;
            inFlight_++;
        }
        // Left on every way out, an exception from fn too: a Set waiting for
        // this call would otherwise wait for ever.
        struct Leave {
            CallbackSlot *slot;
            const void *outer;
            ~Leave()
            {
                current_ = outer;
                {
                    std::lock_guard<std::mutex> g(slot->lock_);
                    slot->inFlight_--;
                }
                slot->idle_.notify_all();
            }
        } leave{this, current_};
        current_ = this;
        fn(owner, user, args...);
        return true;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable idle_;
    Fn fn_ = nullptr;
    void *user_ = nullptr;
    int inFlight_ = 0;
    inline static thread_local const void *current_ = nullptr;
};

} // namespace camlink
