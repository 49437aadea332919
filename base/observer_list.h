// A list of observers that tolerates removal during notification.
#pragma once

#include <algorithm>
#include <vector>

namespace nbase {

template <typename Observer>
class ObserverList {
 public:
  void AddObserver(Observer* observer) { mObservers.push_back(observer); }

  // Removal during a notification leaves a hole that is compacted afterwards.
  void RemoveObserver(Observer* observer) {
    auto it = std::find(mObservers.begin(), mObservers.end(), observer);
    if (it == mObservers.end()) return;
    if (mNotifyDepth > 0) {
      *it = nullptr;
    } else {
      mObservers.erase(it);
    }
  }

  template <typename Method>
  void Notify(Method method) {
    ++mNotifyDepth;
    for (size_t i = 0; i < mObservers.size(); ++i) {
      if (mObservers[i]) method(mObservers[i]);
    }
    if (--mNotifyDepth < 1) Compact();
  }

  bool Empty() const { return mObservers.empty(); }

 private:
  void Compact() {
    mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), nullptr), mObservers.end());
  }

  int mNotifyDepth = 0;
  std::vector<Observer*> mObservers;
};

}  // namespace nbase
