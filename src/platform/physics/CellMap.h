// Tables of the broadphase and of the trigger contacts, open addressing (linear probing,
// power-of-two sizes, Fibonacci hashing): a lookup is a multiply and a probe or two instead of
// the prime modulo and bucket chain of a node map. The broadphase's grids look cells up a few
// times for every trigger every step.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vz::physics::detail {

/// Where a key's probe run starts in a power-of-two table, and how it wraps.
class Slots {
  public:
    /// Sizes the table to `size` slots (a power of two, at least 2).
    void Resize(size_t size) {
        mask_ = size - 1;
        shift_ = 64;
        for (size_t n = size; n > 1; n >>= 1) --shift_;
    }
    size_t Home(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    size_t Next(size_t i) const { return (i + 1) & mask_; }
    /// How far slot i lies past slot `from`, wrapping.
    size_t Distance(size_t from, size_t i) const { return (i - from) & mask_; }

  private:
    size_t mask_ = 0;
    int shift_ = 64;
};

template <class T>
class CellMap {
  public:
    /// The list of `key`, nullptr when it has none.
    const std::vector<T>* Find(int64_t key) const {
        const size_t i = IndexOf(key);
        return i == kNone ? nullptr : &slots_[i].list;
    }
    std::vector<T>* Find(int64_t key) {
        const size_t i = IndexOf(key);
        return i == kNone ? nullptr : &slots_[i].list;
    }
    /// The list of `key`, made (empty) if it has none. The reference lasts until the next Get
    /// or Erase.
    std::vector<T>& Get(int64_t key) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        for (size_t i = at_.Home(Key(key));; i = at_.Next(i)) {
            Slot& s = slots_[i];
            if (!s.used) {
                s.used = true;
                s.key = key;
                ++count_;
                return s.list;
            }
            if (s.key == key) return s.list;
        }
    }
    /// Drops `key` and its list.
    void Erase(int64_t key) {
        size_t hole = IndexOf(key);
        if (hole == kNone) return;
        Clear(slots_[hole]);
        --count_;
        // Entries after the hole that probed past it move back into it, so that no lookup
        // stops at the hole short of them.
        for (size_t j = at_.Next(hole); slots_[j].used; j = at_.Next(j)) {
            if (at_.Distance(at_.Home(Key(slots_[j].key)), j) >= at_.Distance(hole, j)) {
                slots_[hole] = std::move(slots_[j]);
                Clear(slots_[j]);
                hole = j;
            }
        }
    }
    size_t size() const { return count_; }

  private:
    struct Slot {
        int64_t key = 0;
        bool used = false;
        std::vector<T> list;
    };
    static constexpr size_t kNone = ~size_t{0};

    static uint64_t Key(int64_t key) { return static_cast<uint64_t>(key); }
    size_t IndexOf(int64_t key) const {
        if (slots_.empty()) return kNone;
        for (size_t i = at_.Home(Key(key));; i = at_.Next(i)) {
            const Slot& s = slots_[i];
            if (!s.used) return kNone;
            if (s.key == key) return i;
        }
    }
    static void Clear(Slot& s) {
        s.used = false;
        s.key = 0;
        std::vector<T>().swap(s.list);
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        const size_t size = old.empty() ? 64 : 2 * old.size();
        slots_ = std::vector<Slot>(size);
        at_.Resize(size);
        for (Slot& s : old) {
            if (!s.used) continue;
            size_t i = at_.Home(Key(s.key));
            while (slots_[i].used) i = at_.Next(i);
            slots_[i] = std::move(s);
        }
    }

    std::vector<Slot> slots_;
    Slots at_;
    size_t count_ = 0;
};

}  // namespace vz::physics::detail

namespace vz::physics::detail {

/// Keys other than 0, each with a 32-bit value, for one step at a time: open addressing that
/// is cleared whole. The trigger pairs touching after a step are looked up here by the next
/// one, instead of sorting every contact of every step to compare two sorted lists.
class PairSet {
  public:
    /// The value of `key`, and whether the key was new (its value is then the caller's to set).
    std::pair<uint32_t*, bool> Insert(uint64_t key) {
        if ((count_ + 1) * 2 > keys_.size()) Grow();
        for (size_t i = at_.Home(key);; i = at_.Next(i)) {
            if (keys_[i] == key) return {&values_[i], false};
            if (keys_[i] == 0) {
                keys_[i] = key;
                ++count_;
                return {&values_[i], true};
            }
        }
    }
    bool Contains(uint64_t key) const {
        if (keys_.empty()) return false;
        for (size_t i = at_.Home(key);; i = at_.Next(i)) {
            if (keys_[i] == key) return true;
            if (keys_[i] == 0) return false;
        }
    }
    void Clear() {
        if (count_ == 0) return;
        std::fill(keys_.begin(), keys_.end(), 0);
        count_ = 0;
    }
    /// Keeps only the keys `keep` says yes to.
    template <class Keep>
    void Filter(Keep keep) {
        std::vector<uint64_t> kept;
        std::vector<uint32_t> values;
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] != 0 && keep(keys_[i])) {
                kept.push_back(keys_[i]);
                values.push_back(values_[i]);
            }
        Clear();
        for (size_t i = 0; i < kept.size(); ++i) *Insert(kept[i]).first = values[i];
    }
    size_t size() const { return count_; }
    void swap(PairSet& o) noexcept {
        keys_.swap(o.keys_);
        values_.swap(o.values_);
        std::swap(at_, o.at_);
        std::swap(count_, o.count_);
    }

  private:
    void Grow() {
        std::vector<uint64_t> keys = std::move(keys_);
        std::vector<uint32_t> values = std::move(values_);
        const size_t size = keys.empty() ? 256 : 2 * keys.size();
        keys_.assign(size, 0);
        values_.assign(size, 0);
        at_.Resize(size);
        count_ = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != 0) *Insert(keys[i]).first = values[i];
    }

    std::vector<uint64_t> keys_;
    std::vector<uint32_t> values_;
    Slots at_;
    size_t count_ = 0;
};

}  // namespace vz::physics::detail
