#pragma once

#include <memory>
#include <stdexcept>
#include <utility>

namespace daduz {

// An immutable value held by reference and never null. Records keep their lists and maps
// in one, so copying a record shares them, and two records compare equal on such a member
// only when they share the same object: equal contents made apart are different values.
template <class T>
class Shared {
  public:
    // A new object holding `value`.
    Shared(T value) : object_(std::make_shared<const T>(std::move(value))) {}
    // An existing object; null is a programming fault.
    explicit Shared(std::shared_ptr<const T> object) : object_(std::move(object)) {
        if (!object_) {
            throw std::invalid_argument("Shared value must not be null");
        }
    }

    const T& operator*() const noexcept { return *object_; }
    const T* operator->() const noexcept { return object_.get(); }
    const T& Value() const noexcept { return *object_; }
    const std::shared_ptr<const T>& Object() const noexcept { return object_; }

    // Identity, not contents.
    friend bool operator==(const Shared& a, const Shared& b) noexcept {
        return a.object_ == b.object_;
    }

  private:
    std::shared_ptr<const T> object_;
};

}  // namespace daduz
