// An allocator that leaves the elements a vector grows by uninitialized.
#ifndef STRMINE_UNINITIALIZEDALLOCATOR_H
#define STRMINE_UNINITIALIZEDALLOCATOR_H

#include <memory>
#include <new>
#include <utility>

// For types with no constructor of their own: resize() then leaves the new elements unset, so
// that a large array filled on threads is first touched there, on threads, not zeroed on one
// thread before (on a fresh array the zeroing also takes every page fault on that thread).
template <class T>
struct Uninitialized : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Uninitialized<U>;
  };
  Uninitialized() = default;
  template <class U>
  Uninitialized(const Uninitialized<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

#endif
