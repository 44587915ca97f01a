// What the layer knows about one host directory: its entries by host name, with
// the short name of each, and the indexes that resolve a DOS component in a few
// hash lookups (exact name, short name, name with letter case ignored).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace talvoren::posix {

struct dos_entry {
    const std::string* host_name = nullptr;  // the key of the entry; null once it is removed
    std::string short_name;                  // unique in the directory, fixed for the run
};

// An entry with its host name, as the directory holds it.
using dos_item = std::pair<const std::string, dos_entry>;

// Entries under one kind of key, by open addressing: each slot keeps the key's
// hash beside the entry, so that a probe past other keys touches no entry and a
// lookup in a big directory costs about one cache miss. Keys may repeat.
class dos_entry_index {
public:
    void clear();
    // Room for `count` keys without growing.
    void reserve(std::size_t count);
    void insert(std::uint64_t hash, dos_item* item);
    // Forgets `item` under `hash`, when it is there.
    void erase(std::uint64_t hash, const dos_item* item);

    // Calls `visit(item)` for each entry stored under `hash` until it returns true;
    // returns that entry, or null.
    template <class Visit>
    dos_item* find(std::uint64_t hash, Visit visit) const {
        if (slots_.empty()) {
            return nullptr;
        }
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const slot& s = slots_[i];
            if (s.item == nullptr) {
                if (s.hash == 0) {
                    return nullptr;  // empty: the end of the probe run
                }
                continue;  // a removed key
            }
            if (s.hash == hash && visit(*s.item)) {
                return s.item;
            }
        }
    }

private:
    // Empty: no item, hash 0; removed: no item, hash 1; keys hash to 2 and up.
    struct slot {
        std::uint64_t hash = 0;
        dos_item* item = nullptr;
    };
    void rebuild(std::size_t capacity);

    std::vector<slot> slots_;  // a power of two in size, never more than 3/4 in use
    std::size_t used_ = 0;     // slots holding an item or a removed mark
    std::size_t live_ = 0;     // slots holding an item
};

class dos_directory {
public:
    // The entries in byte order of their host names, each as a dos_item.
    class entry_range {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = dos_item;
            using difference_type = std::ptrdiff_t;
            using pointer = const dos_item*;
            using reference = const dos_item&;

            const dos_item& operator*() const { return **at_; }
            const dos_item* operator->() const { return *at_; }
            iterator& operator++() {
                ++at_;
                skip_removed();
                return *this;
            }
            bool operator!=(const iterator& other) const { return at_ != other.at_; }
            bool operator==(const iterator& other) const { return at_ == other.at_; }

        private:
            friend class entry_range;
            iterator(dos_item* const* at, dos_item* const* end) : at_(at), end_(end) {
                skip_removed();
            }
            void skip_removed() {
                while (at_ != end_ && (*at_)->second.host_name == nullptr) {
                    ++at_;
                }
            }
            dos_item* const* at_;
            dos_item* const* end_;
        };
        iterator begin() const { return iterator(begin_, end_); }
        iterator end() const { return iterator(end_, end_); }
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }

    private:
        friend class dos_directory;
        entry_range(dos_item* const* begin, dos_item* const* end, std::size_t size)
            : begin_(begin), end_(end), size_(size) {}
        dos_item* const* begin_;
        dos_item* const* end_;
        std::size_t size_;
    };

    dos_directory() = default;
    dos_directory(const dos_directory&) = delete;
    dos_directory& operator=(const dos_directory&) = delete;

    // Takes the host names of a fresh listing and gives every entry its short
    // name, in byte order of the names. Names outside the DOS view (holding a
    // character no DOS long name can hold) and "." and ".." are left out.
    void assign(std::vector<std::string> names);

    // The entry that DOS component `component` names: with long names, the exact
    // host name, else the short name (case ignored), else the first host name
    // equal with case ignored; without long names, the short name only.
    const dos_entry* lookup(const std::string& component, bool long_names) const;
    const dos_entry* find_exact(const std::string& host_name) const;
    // The entries that the file name `name` (no wildcards) can select by their
    // host or short name (name_can_select), in byte order of their host names.
    std::vector<const dos_item*> named(const std::string& name) const;

    // Adds an entry the run created (or came upon) under `host_name`, giving it a
    // short name by the same rules without renumbering others. Returns the entry,
    // or the existing one when the name is known already; null when unreachable.
    const dos_entry* add(const std::string& host_name);
    // Forgets the entry of `host_name`, when there is one.
    void remove(const std::string& host_name);

    // All entries, in byte order of their host names. Valid until the next change.
    entry_range entries() const;

    // False when the host refused to list the directory (it may still be
    // searchable by name): its entries are then only those met by name.
    bool listed = true;

    // Counts the changes of the entries (assign, add, remove), so that what was
    // looked up in the directory can be known to stand.
    std::uint64_t changes() const { return changes_; }

private:
    static bool reachable(const std::string& name);
    dos_item& insert(std::string host_name, std::uint64_t folded_hash);
    bool claim_short_form(dos_item& item, std::string upper, std::uint64_t upper_hash);
    void give_alias(dos_item& item);
    dos_item* find_item(std::string_view host_name, std::uint64_t hash) const;
    const dos_entry* find_short(std::string_view component, std::uint64_t upper_hash) const;

    std::deque<dos_item> items_;  // every entry made, removed ones too; never moved
    // The live entries, and removed ones not yet dropped: the first sorted_ in byte
    // order of host names, those added since behind them, until entries() sorts.
    mutable std::vector<dos_item*> order_;
    mutable std::size_t sorted_ = 0;
    std::size_t live_ = 0;
    std::uint64_t changes_ = 0;
    dos_entry_index by_name_;
    dos_entry_index by_short_;
    dos_entry_index by_folded_;  // by host name with letter case ignored
    // Per alias class (alias_class), the lowest number that may still be free:
    // every lower number of the class is taken, so that a new alias costs a few
    // probes, not a scan. Freeing a short name of alias form lowers it again.
    std::unordered_map<std::string, unsigned> next_alias_;
};

}  // namespace talvoren::posix
