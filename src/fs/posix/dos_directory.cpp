#include "fs/posix/dos_directory.h"

#include <algorithm>
#include <climits>

#include "base/ascii_case.h"
#include "fs/dos_names.h"
#include "fs/short_names.h"

namespace talvoren::posix {

namespace {

// FNV-1a over the bytes (upper-cased when `fold`), finished by a multiply-shift
// mix so that the low bits that pick a slot depend on every byte. 0 and 1 mark
// empty and removed slots, so no key hashes to them.
std::uint64_t hash_name(std::string_view text, bool fold) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(fold ? ascii_upper(c) : c);
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h < 2 ? h + 2 : h;
}

// The first eight bytes of `name` as one number, zero after its end: two names
// whose numbers differ compare as their numbers do; equal numbers leave it to the
// whole names.
std::uint64_t prefix_key(const std::string& name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        key <<= 8;
        if (i < name.size()) {
            key |= static_cast<unsigned char>(name[i]);
        }
    }
    return key;
}

}  // namespace

void dos_entry_index::clear() {
    slots_.clear();
    used_ = 0;
    live_ = 0;
}

void dos_entry_index::reserve(std::size_t count) {
    if ((count + 1) * 4 > slots_.size() * 3) {
        rebuild(count);
    }
}

// New slots for at least `count` keys at no more than half load, the live keys
// placed again and the removed marks dropped.
void dos_entry_index::rebuild(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2) {
        capacity *= 2;
    }
    std::vector<slot> old = std::move(slots_);
    slots_.assign(capacity, slot{});
    std::size_t mask = capacity - 1;
    for (const slot& s : old) {
        if (s.item != nullptr) {
            std::size_t i = s.hash & mask;
            while (slots_[i].item != nullptr) {
                i = (i + 1) & mask;
            }
            slots_[i] = s;
        }
    }
    used_ = live_;
}

void dos_entry_index::insert(std::uint64_t hash, dos_item* item) {
    if ((used_ + 1) * 4 > slots_.size() * 3) {
        rebuild(live_ + 1);
    }
    std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].item != nullptr) {
        i = (i + 1) & mask;
    }
    if (slots_[i].hash == 0) {
        ++used_;  // an empty slot taken; a removed mark reused was counted already
    }
    slots_[i] = slot{hash, item};
    ++live_;
}

void dos_entry_index::erase(std::uint64_t hash, const dos_item* item) {
    if (slots_.empty()) {
        return;
    }
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i].item != nullptr || slots_[i].hash != 0;
         i = (i + 1) & mask) {
        if (slots_[i].item == item) {
            slots_[i] = slot{1, nullptr};
            --live_;
            return;
        }
    }
}

// A host name that holds a character no DOS long name can hold (\ / : * ? " < >
// | and the control characters) lies outside the DOS view: such an entry is
// never listed, resolved or selected and takes no short name, so that no DOS
// name can ever stand for two host entries or reach one under a name it cannot
// hold.
bool dos_directory::reachable(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && !holds_non_dos_char(name);
}

dos_item* dos_directory::find_item(std::string_view host_name, std::uint64_t hash) const {
    return by_name_.find(hash, [&](const dos_item& item) { return item.first == host_name; });
}

// Short names are upper case, so a component names one when its upper-case form
// equals it.
const dos_entry* dos_directory::find_short(std::string_view component,
                                           std::uint64_t upper_hash) const {
    dos_item* item = by_short_.find(upper_hash, [&](const dos_item& candidate) {
        return equal_ignoring_ascii_case(candidate.second.short_name, component);
    });
    return item == nullptr ? nullptr : &item->second;
}

// Makes the entry of `host_name` with no short name yet, in the exact and the
// folded index and behind the entries in order.
dos_item& dos_directory::insert(std::string host_name, std::uint64_t folded_hash) {
    std::uint64_t hash = hash_name(host_name, false);
    dos_item& item = items_.emplace_back(std::move(host_name), dos_entry{});
    item.second.host_name = &item.first;
    by_name_.insert(hash, &item);
    by_folded_.insert(folded_hash, &item);
    order_.push_back(&item);
    ++live_;
    return item;
}

void dos_directory::give_alias(dos_item& item) {
    std::string alias =
        pick_alias(make_alias_basis(item.first), next_alias_, [&](const std::string& candidate) {
            return find_short(candidate, hash_name(candidate, false)) != nullptr;
        });
    const std::uint64_t hash = hash_name(alias, false);
    item.second.short_name = std::move(alias);
    by_short_.insert(hash, &item);
}

// Gives `item` its upper-case form `upper` (of hash `upper_hash`) as short name
// when that is a valid 8.3 name no other entry holds; returns false when it needs
// an alias instead.
bool dos_directory::claim_short_form(dos_item& item, std::string upper, std::uint64_t upper_hash) {
    if (!is_valid_short_name(upper) || find_short(upper, upper_hash) != nullptr) {
        return false;
    }
    item.second.short_name = std::move(upper);
    by_short_.insert(upper_hash, &item);
    return true;
}

void dos_directory::assign(std::vector<std::string> names) {
    ++changes_;
    items_.clear();
    order_.clear();
    sorted_ = 0;
    live_ = 0;
    by_name_.clear();
    by_short_.clear();
    by_folded_.clear();
    next_alias_.clear();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return !reachable(name); }),
                names.end());
    // Byte order (std::string compares as unsigned bytes): it decides which entry
    // keeps a short form and the numbers of the aliases. The names are sorted by
    // their first eight bytes held in one number, the whole names compared only
    // where those are equal, which keeps the sort in a small array.
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
    keyed.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        keyed.emplace_back(prefix_key(names[i]), i);
    }
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : names[a.second] < names[b.second];
    });
    order_.reserve(names.size());
    by_name_.reserve(names.size());
    by_short_.reserve(names.size());
    by_folded_.reserve(names.size());
    // First every valid 8.3 name claims its upper-case form (the first in byte
    // order wins), so that no alias can take one; then the others get aliases.
    std::vector<dos_item*> pending;
    for (const auto& key : keyed) {
        std::string& name = names[key.second];
        if (!order_.empty() && order_.back()->first == name) {
            continue;  // listed twice
        }
        std::uint64_t upper_hash = hash_name(name, true);
        dos_item& item = insert(std::move(name), upper_hash);
        if (!claim_short_form(item, ascii_upper(item.first), upper_hash)) {
            pending.push_back(&item);
        }
    }
    sorted_ = order_.size();
    for (dos_item* item : pending) {
        give_alias(*item);
    }
}

const dos_entry* dos_directory::find_exact(const std::string& host_name) const {
    dos_item* item = find_item(host_name, hash_name(host_name, false));
    return item == nullptr ? nullptr : &item->second;
}

std::vector<const dos_item*> dos_directory::named(const std::string& name) const {
    std::vector<const dos_item*> found;
    const auto take = [&](std::string_view key) {
        const std::uint64_t upper_hash = hash_name(key, true);
        by_folded_.find(upper_hash, [&](const dos_item& item) {
            if (equal_ignoring_ascii_case(item.first, key)) {
                found.push_back(&item);
            }
            return false;
        });
        if (const dos_entry* by_short = find_short(key, upper_hash)) {
            found.push_back(
                find_item(*by_short->host_name, hash_name(*by_short->host_name, false)));
        }
    };
    take(name);
    if (!name.empty() && name.back() == '.') {
        take(std::string_view(name).substr(0, name.size() - 1));
    }
    std::sort(found.begin(), found.end(),
              [](const dos_item* a, const dos_item* b) { return a->first < b->first; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

const dos_entry* dos_directory::lookup(const std::string& component, bool long_names) const {
    if (long_names) {
        if (const dos_entry* exact = find_exact(component)) {
            return exact;
        }
    }
    std::uint64_t upper_hash = hash_name(component, true);
    if (const dos_entry* by_short = find_short(component, upper_hash)) {
        return by_short;
    }
    if (!long_names) {
        return nullptr;
    }
    // Of the names equal with case ignored, the first in byte order.
    const dos_item* first = nullptr;
    by_folded_.find(upper_hash, [&](const dos_item& item) {
        if (equal_ignoring_ascii_case(item.first, component) &&
            (first == nullptr || item.first < first->first)) {
            first = &item;
        }
        return false;
    });
    return first == nullptr ? nullptr : &first->second;
}

const dos_entry* dos_directory::add(const std::string& host_name) {
    if (!reachable(host_name)) {
        return nullptr;
    }
    if (const dos_entry* known = find_exact(host_name)) {
        return known;
    }
    ++changes_;
    std::uint64_t upper_hash = hash_name(host_name, true);
    dos_item& item = insert(host_name, upper_hash);
    if (!claim_short_form(item, ascii_upper(host_name), upper_hash)) {
        give_alias(item);
    }
    return &item.second;
}

void dos_directory::remove(const std::string& host_name) {
    dos_item* item = find_item(host_name, hash_name(host_name, false));
    if (item == nullptr) {
        return;
    }
    ++changes_;
    dos_entry& entry = item->second;
    by_name_.erase(hash_name(host_name, false), item);
    by_folded_.erase(hash_name(host_name, true), item);
    by_short_.erase(hash_name(entry.short_name, false), item);
    // Its short name is free again for a new alias of its class.
    std::string key;
    unsigned n = 0;
    if (parse_alias(entry.short_name, key, n)) {
        auto next = next_alias_.find(key);
        if (next != next_alias_.end()) {
            next->second = std::min(next->second, n);
        }
    }
    // The item stays, marked, until entries() drops it from the order.
    entry.host_name = nullptr;
    --live_;
}

dos_directory::entry_range dos_directory::entries() const {
    auto removed = [](const dos_item* item) { return item->second.host_name == nullptr; };
    if (order_.size() > live_) {
        std::size_t sorted_removed = static_cast<std::size_t>(
            std::count_if(order_.begin(), order_.begin() + sorted_, removed));
        order_.erase(std::remove_if(order_.begin(), order_.end(), removed), order_.end());
        sorted_ -= sorted_removed;
    }
    if (sorted_ < order_.size()) {
        auto by_host_name = [](const dos_item* a, const dos_item* b) {
            return a->first < b->first;
        };
        auto middle = order_.begin() + static_cast<std::ptrdiff_t>(sorted_);
        std::sort(middle, order_.end(), by_host_name);
        std::inplace_merge(order_.begin(), middle, order_.end(), by_host_name);
        sorted_ = order_.size();
    }
    return entry_range(order_.data(), order_.data() + order_.size(), live_);
}

}  // namespace talvoren::posix
