#pragma once
// The arpeggiator's note lists: fixed room, so that the timer tick, which
// rebuilds them, never allocates. A list that is full refuses further
// notes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantel::engine {

struct ArpeggioNote {
  std::uint8_t channel = 0;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;  // 0 in the pending list: a release
  friend bool operator==(const ArpeggioNote&, const ArpeggioNote&) = default;
};

template <std::size_t Capacity>
class ArpeggioNoteList {
 public:
  std::size_t Size() const noexcept { return size_; }
  bool Empty() const noexcept { return size_ == 0; }
  bool Full() const noexcept { return size_ == Capacity; }
  const ArpeggioNote& operator[](std::size_t position) const noexcept { return items_[position]; }
  const ArpeggioNote* begin() const noexcept { return items_.data(); }
  const ArpeggioNote* end() const noexcept { return items_.data() + size_; }

  // Sorted: before the first item with an equal or higher note, so a new
  // note goes before earlier ones of the same pitch. Else at the end.
  bool Insert(const ArpeggioNote& item, bool sorted) noexcept {
    return InsertAt(sorted ? LowerBound(item.note) : size_, item);
  }

  bool InsertAt(std::size_t position, const ArpeggioNote& item) noexcept {
    if (Full() || position > size_) return false;
    for (std::size_t i = size_; i > position; --i) items_[i] = items_[i - 1];
    items_[position] = item;
    ++size_;
    return true;
  }

  // The first item with this note. A sorted list is searched by halves; a
  // list whose sort is still to come (sorting was just switched on) falls
  // back to a scan.
  std::optional<std::size_t> FindFirst(std::uint8_t note, bool sorted) const noexcept {
    if (sorted) {
      const std::size_t at = LowerBound(note);
      if (at < size_ && items_[at].note == note) return at;
    }
    for (std::size_t i = 0; i < size_; ++i) {
      if (items_[i].note == note) return i;
    }
    return std::nullopt;
  }

  void RemoveAt(std::size_t position) noexcept {
    if (position >= size_) return;
    for (std::size_t i = position + 1; i < size_; ++i) items_[i - 1] = items_[i];
    --size_;
  }

  void RemoveFront(std::size_t count) noexcept {
    if (count >= size_) count = size_;
    for (std::size_t i = count; i < size_; ++i) items_[i - count] = items_[i];
    size_ -= count;
  }

  void RemoveBack(std::size_t count) noexcept { size_ -= count < size_ ? count : size_; }

  void Clear() noexcept { size_ = 0; }

  // By note, keeping the order of equal notes; in place.
  void SortByNote() noexcept {
    for (std::size_t i = 1; i < size_; ++i) {
      const ArpeggioNote item = items_[i];
      std::size_t j = i;
      for (; j > 0 && items_[j - 1].note > item.note; --j) items_[j] = items_[j - 1];
      items_[j] = item;
    }
  }

 private:
  std::size_t LowerBound(std::uint8_t note) const noexcept {
    std::size_t low = 0, high = size_;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (items_[middle].note < note) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }

  std::array<ArpeggioNote, Capacity> items_{};
  std::size_t size_ = 0;
};

}  // namespace vantel::engine
