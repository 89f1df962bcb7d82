#ifndef WBLIB_WBDARRAY_H
#define WBLIB_WBDARRAY_H

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "wblib/WbMemory.h"

// A growable array: count, capacity and data, the storage from wbmalloc.
// Appending beyond the capacity grows it by half (at least to the count
// needed); resize(n) leaves n usable elements and keeps the old ones; new
// elements are value-initialised (0 for numbers and pointers). Copies are
// deep: the elements are copied, never the storage. Elements may be of any
// type that can be moved (lists of lists are used). When memory runs out the
// operation throws std::bad_alloc and the array is unchanged.
template <class T>
class WbDArray {
 public:
  WbDArray() = default;
  explicit WbDArray(int count) { resize(count); }
  WbDArray(const WbDArray& other) { copyFrom(other); }
  WbDArray(WbDArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        count_(std::exchange(other.count_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ~WbDArray() { release(); }

  WbDArray& operator=(const WbDArray& other) {
    if (this != &other) {
      WbDArray copy(other);
      swap(copy);
    }
    return *this;
  }
  WbDArray& operator=(WbDArray&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      count_ = std::exchange(other.count_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }

  void swap(WbDArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
  }

  int size() const { return count_; }
  int capacity() const { return capacity_; }
  bool isEmpty() const { return count_ == 0; }

  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](int i) { return data_[i]; }
  const T& operator[](int i) const { return data_[i]; }
  T& last() { return data_[count_ - 1]; }
  const T& last() const { return data_[count_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

  void append(const T& value) {
    if (count_ == capacity_) {
      T copy(value);  // value may live in this array
      grow(count_ + 1);
      new (data_ + count_) T(std::move(copy));
    } else {
      new (data_ + count_) T(value);
    }
    ++count_;
  }
  void append(T&& value) {
    if (count_ == capacity_) {
      T moved(std::move(value));
      grow(count_ + 1);
      new (data_ + count_) T(std::move(moved));
    } else {
      new (data_ + count_) T(std::move(value));
    }
    ++count_;
  }
  // Removes the last element and returns it; the array must not be empty.
  T takeLast() {
    T value(std::move(data_[count_ - 1]));
    data_[--count_].~T();
    return value;
  }

  // n usable elements: the first min(n, size()) are kept, the rest are
  // value-initialised. A negative n is refused with std::length_error.
  void resize(int n) {
    if (n < 0) throw std::length_error("WbDArray::resize(): negative count");
    if (n > capacity_) reallocate(n);
    for (int i = count_; i < n; ++i) new (data_ + i) T();
    for (int i = n; i < count_; ++i) data_[i].~T();
    count_ = n;
  }
  void reserve(int n) {
    if (n > capacity_) reallocate(n);
  }
  // Removes every element; the capacity stays.
  void clear() { resize(0); }
  // Removes every element and releases the storage.
  void release() {
    for (int i = 0; i < count_; ++i) data_[i].~T();
    wbfree(data_);
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }

  void fill(const T& value) {
    for (int i = 0; i < count_; ++i) data_[i] = value;
  }

  bool operator==(const WbDArray& o) const {
    if (count_ != o.count_) return false;
    for (int i = 0; i < count_; ++i)
      if (!(data_[i] == o.data_[i])) return false;
    return true;
  }
  bool operator!=(const WbDArray& o) const { return !(*this == o); }

 private:
  void grow(int needed) {
    long long wanted = static_cast<long long>(capacity_) + capacity_ / 2;
    if (wanted < needed) wanted = needed;
    if (wanted > std::numeric_limits<int>::max()) wanted = std::numeric_limits<int>::max();
    reallocate(static_cast<int>(wanted));
  }

  void reallocate(int newCapacity) {
    if (newCapacity < count_) newCapacity = count_;
    std::size_t bytes = static_cast<std::size_t>(newCapacity) * sizeof(T);
    if (newCapacity != 0 && bytes / sizeof(T) != static_cast<std::size_t>(newCapacity)) throw std::bad_alloc();
    if constexpr (std::is_trivially_copyable_v<T>) {
      void* block = wbrealloc(data_, bytes);
      if (!block) throw std::bad_alloc();
      data_ = static_cast<T*>(block);
    } else {
      T* block = static_cast<T*>(wbmalloc(bytes));
      if (!block) throw std::bad_alloc();
      for (int i = 0; i < count_; ++i) {
        new (block + i) T(std::move_if_noexcept(data_[i]));
        data_[i].~T();
      }
      wbfree(data_);
      data_ = block;
    }
    capacity_ = newCapacity;
  }

  void copyFrom(const WbDArray& other) {
    try {
      reserve(other.count_);
      for (int i = 0; i < other.count_; ++i) {
        new (data_ + i) T(other.data_[i]);
        ++count_;
      }
    } catch (...) {
      release();
      throw;
    }
  }

  T* data_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};

// A growable vector of numbers (parameters, steps, gradients, histograms):
// a WbDArray that can also be made at a size with one value everywhere.
template <class T>
class WbDVector : public WbDArray<T> {
 public:
  WbDVector() = default;
  explicit WbDVector(int count) : WbDArray<T>(count) {}
  WbDVector(int count, const T& value) : WbDArray<T>(count) { this->fill(value); }
};

#endif
