/*
 * Keeps the names of one directory together with the DOS short name under which each can be
 * reached. entries_ owns the entries while by_name_, by_short_ and by_folded_ only point into it,
 * so whatever adds or removes an entry has to keep all four in step. assign rebuilds everything
 * from a list, add and remove change one name, and lookup resolves a path component against the
 * result.
 */
#include "fs/dos_directory.h"

#include <algorithm>

#include "fs/dos_names.h"

namespace talvoren {

bool dos_directory::reachable(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('\\') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

dos_entry& dos_directory::insert(const std::string& host_name) {
    auto placed = entries_.emplace(host_name, dos_entry{});
    dos_entry& entry = placed.first->second;
    // The entry points at its own map key, and the key of by_name_ is a view of that same string,
    // so neither outlives the entry.
    entry.host_name = &placed.first->first;
    by_name_.emplace(std::string_view(*entry.host_name), &entry);
    by_folded_[upper_ascii(host_name)].push_back(&entry);
    return entry;
}

void dos_directory::give_alias(dos_entry& entry) {
    alias_basis basis = make_alias_basis(*entry.host_name);
    // Aliases depend on the first six base characters and the extension only.
    entry.alias_key = basis.base.substr(0, 6) + "." + basis.extension;
    // A new key starts at 0, which max turns into 1, so that 0 stays free to mean "no alias" in
    // alias_number.
    unsigned& next = next_alias_[entry.alias_key];
    unsigned n = std::max(next, 1u);
    std::string alias = make_alias(basis, n);
    // The counter is only a starting point: a real 8.3 name or an older alias may already hold the
    // number's form.
    while (by_short_.count(alias) != 0) {
        ++n;
        alias = make_alias(basis, n);
    }
    next = n + 1;
    entry.alias_number = n;
    entry.short_name = alias;
    by_short_.emplace(entry.short_name, &entry);
}

void dos_directory::assign(std::vector<std::string> names) {
    entries_.clear();
    by_name_.clear();
    by_short_.clear();
    by_folded_.clear();
    next_alias_.clear();
    std::vector<dos_entry*> ordered;
    for (const std::string& name : names) {
        if (reachable(name) && entries_.count(name) == 0) {
            insert(name);
        }
    }
    ordered.reserve(entries_.size());
    by_name_.reserve(entries_.size());
    by_short_.reserve(entries_.size());
    // First every valid 8.3 name claims its upper-case form (the first in byte
    // order wins), so that no alias can take one; then the others get aliases.
    for (auto& item : entries_) {
        dos_entry& entry = item.second;
        std::string upper = upper_ascii(item.first);
        if (is_valid_short_name(upper) && by_short_.count(upper) == 0) {
            entry.short_name = upper;
            by_short_.emplace(upper, &entry);
        } else {
            ordered.push_back(&entry);
        }
    }
    for (dos_entry* entry : ordered) {
        give_alias(*entry);
    }
}

const dos_entry* dos_directory::find_exact(const std::string& host_name) const {
    auto it = by_name_.find(std::string_view(host_name));
    return it == by_name_.end() ? nullptr : it->second;
}

// The exact host name wins, then the short name, then the long name with case ignored; without
// long names only the short name counts.
const dos_entry* dos_directory::lookup(const std::string& component, bool long_names) const {
    if (long_names) {
        if (const dos_entry* exact = find_exact(component)) {
            return exact;
        }
    }
    std::string upper = upper_ascii(component);
    auto by_short = by_short_.find(upper);
    if (by_short != by_short_.end()) {
        return by_short->second;
    }
    if (!long_names) {
        return nullptr;
    }
    auto folded = by_folded_.find(upper);
    if (folded == by_folded_.end() || folded->second.empty()) {
        return nullptr;
    }
    // The list is in order of insertion, so the smallest name in byte order is sought to make the
    // answer independent of that order.
    const dos_entry* first = folded->second.front();
    for (const dos_entry* entry : folded->second) {
        if (*entry->host_name < *first->host_name) {
            first = entry;
        }
    }
    return first;
}

const dos_entry* dos_directory::add(const std::string& host_name) {
    if (!reachable(host_name)) {
        return nullptr;
    }
    if (const dos_entry* known = find_exact(host_name)) {
        return known;
    }
    dos_entry& entry = insert(host_name);
    std::string upper = upper_ascii(host_name);
    if (is_valid_short_name(upper) && by_short_.count(upper) == 0) {
        entry.short_name = upper;
        by_short_.emplace(upper, &entry);
    } else {
        give_alias(entry);
    }
    return &entry;
}

void dos_directory::remove(const std::string& host_name) {
    auto it = entries_.find(host_name);
    if (it == entries_.end()) {
        return;
    }
    // The indexes go first, because they need the name and short name that the final erase of the
    // entry destroys.
    dos_entry* entry = &it->second;
    by_name_.erase(std::string_view(it->first));
    by_short_.erase(entry->short_name);
    auto folded = by_folded_.find(upper_ascii(host_name));
    if (folded != by_folded_.end()) {
        auto& list = folded->second;
        list.erase(std::remove(list.begin(), list.end(), entry), list.end());
        if (list.empty()) {
            by_folded_.erase(folded);
        }
    }
    if (entry->alias_number != 0) {
        unsigned& next = next_alias_[entry->alias_key];
        // Lowering the counter lets the freed number be used again. With 1, 2 and 3 given and 2
        // removed, the next alias takes 2; the one after starts at 3, finds it held and takes 4.
        next = std::min(next, entry->alias_number);
    }
    entries_.erase(it);
}

}  // namespace talvoren
