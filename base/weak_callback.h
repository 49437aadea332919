// Weak callbacks: closures that silently do nothing once their owner is gone.
//
// Thread-safety: a flag is created, cancelled and destroyed on its owner's
// thread. A weak callback checks the flag on the thread that runs it, so the
// check only protects the call when that is the owner's thread too; a callback
// of a UI object that runs elsewhere must touch the object only by posting
// back to the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace nbase {

// Lifetime token: its only state is whether it still exists.
class WeakFlag {};

template <typename CallType>
class WeakCallback {
 public:
  WeakCallback() = default;
  WeakCallback(const std::weak_ptr<WeakFlag>& flag, const CallType& callable)
      : mFlag(flag), mCallable(callable) {}
  WeakCallback(const std::weak_ptr<WeakFlag>& flag, CallType&& callable)
      : mFlag(flag), mCallable(std::move(callable)) {}

  // A weak callback around any compatible callable converts, e.g. a lambda
  // into one around a std::function.
  template <typename Other, typename = std::enable_if_t<
                                !std::is_same<Other, CallType>::value &&
                                std::is_constructible<CallType, const Other&>::value>>
  WeakCallback(const WeakCallback<Other>& other)  // NOLINT: implicit on purpose
      : mFlag(other.mFlag), mCallable(other.mCallable) {}

  // Runs the callable while the flag lives; otherwise returns the result
  // type's default value (false for bool handlers) without calling it.
  template <typename... Args>
  auto operator()(Args&&... args) const
      -> decltype(std::declval<CallType&>()(std::forward<Args>(args)...)) {
    using Result = decltype(std::declval<CallType&>()(std::forward<Args>(args)...));
    // Holding the flag for the call keeps it from expiring half-way.
    std::shared_ptr<WeakFlag> alive = mFlag.lock();
    if (!alive) {
      if constexpr (std::is_void<Result>::value) {
        return;
      } else {
        return Result();
      }
    }
    return mCallable(std::forward<Args>(args)...);
  }

  bool Expired() const { return mFlag.expired(); }
  const std::weak_ptr<WeakFlag>& GetWeakFlag() const { return mFlag; }
  const CallType& GetCallable() const { return mCallable; }

 private:
  template <typename Other>
  friend class WeakCallback;

  std::weak_ptr<WeakFlag> mFlag;
  mutable CallType mCallable;
};

// Base (usually virtual) of every object that hands out weak callbacks. The
// flag is made on first use and released when the object is destroyed.
class SupportWeakCallback {
 public:
  SupportWeakCallback() = default;
  SupportWeakCallback(const SupportWeakCallback&) = delete;
  SupportWeakCallback& operator=(const SupportWeakCallback&) = delete;
  virtual ~SupportWeakCallback() = default;

  std::weak_ptr<WeakFlag> ObtainWeakFlag() {
    if (!mWeakFlag) mWeakFlag = std::make_shared<WeakFlag>();
    return mWeakFlag;
  }

  // Wraps any callable so that it runs only while this object's flag lives.
  template <typename CallType>
  WeakCallback<std::decay_t<CallType>> ToWeakCallback(CallType&& closure) {
    return WeakCallback<std::decay_t<CallType>>(ObtainWeakFlag(),
                                                std::forward<CallType>(closure));
  }

  // MakeWeakCallback(callable) wraps a callable; MakeWeakCallback(&Class::Method,
  // object, arguments or placeholders...) binds a member function first. Both
  // are tied to this object's flag.
  template <typename CallType>
  WeakCallback<std::decay_t<CallType>> MakeWeakCallback(CallType&& closure) {
    return ToWeakCallback(std::forward<CallType>(closure));
  }
  template <typename Function, typename Object, typename... Args>
  auto MakeWeakCallback(Function&& function, Object&& object, Args&&... args) {
    return ToWeakCallback(std::bind(std::forward<Function>(function),
                                    std::forward<Object>(object),
                                    std::forward<Args>(args)...));
  }

  bool HasWeakFlag() const { return static_cast<bool>(mWeakFlag); }

 protected:
  // Expires every callback made so far; the next ObtainWeakFlag makes a new flag.
  void ReleaseWeakFlag() { mWeakFlag.reset(); }

 private:
  std::shared_ptr<WeakFlag> mWeakFlag;
};

// A separately cancellable set of callbacks, used as a member (a window's
// timers, a caret blink) so that cancelling leaves the owner's other
// callbacks alive.
class WeakCallbackFlag final : public SupportWeakCallback {
 public:
  void Cancel() { ReleaseWeakFlag(); }
};

}  // namespace nbase
