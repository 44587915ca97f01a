#include "fs/posix/dos_directory.h"

#include <algorithm>
#include <climits>

#include "base/ascii_case.h"
#include "fs/dos_names.h"
#include "fs/posix/short_names.h"

namespace talvoren {

// A host name that holds a character no DOS long name can hold (\ / : * ? " < >
// | and the control characters) lies outside the DOS view: such an entry is
// never listed, resolved or selected and takes no short name, so that no DOS
// name can ever stand for two host entries or reach one under a name it cannot
// hold.
bool dos_directory::reachable(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && !holds_non_dos_char(name);
}

dos_entry& dos_directory::insert(const std::string& host_name) {
    auto placed = entries_.emplace(host_name, dos_entry{});
    dos_entry& entry = placed.first->second;
    entry.host_name = &placed.first->first;
    by_name_.emplace(std::string_view(*entry.host_name), &entry);
    by_folded_[ascii_upper(host_name)].push_back(&entry);
    return entry;
}

void dos_directory::give_alias(dos_entry& entry) {
    alias_basis basis = make_alias_basis(*entry.host_name);
    // Numbers of each digit count form their own class, which other bases may
    // share (with two digits "REPORT A" and "REPORX B" both give "REPOR~10").
    unsigned low = 1;
    for (unsigned digits = 1;; ++digits) {
        unsigned high = digits < 10 ? low * 10 : UINT_MAX;
        unsigned& next = next_alias_.try_emplace(alias_class(basis, digits), low).first->second;
        for (unsigned n = std::max(next, low); n < high; ++n) {
            std::string alias = make_alias(basis, n);
            if (by_short_.count(alias) == 0) {
                next = n + 1;
                entry.short_name = std::move(alias);
                by_short_.emplace(entry.short_name, &entry);
                return;
            }
        }
        next = high;
        low = high;
    }
}

// Gives `entry` its upper-case form as short name when that is a valid 8.3 name
// no other entry holds; returns false when it needs an alias instead.
bool dos_directory::claim_short_form(dos_entry& entry, const std::string& upper) {
    if (!is_valid_short_name(upper) || by_short_.count(upper) != 0) {
        return false;
    }
    entry.short_name = upper;
    by_short_.emplace(entry.short_name, &entry);
    return true;
}

void dos_directory::assign(std::vector<std::string> names) {
    entries_.clear();
    by_name_.clear();
    by_short_.clear();
    by_folded_.clear();
    next_alias_.clear();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return !reachable(name); }),
                names.end());
    // Byte order (std::string compares as unsigned bytes), so that the entries go
    // into the map at its end without a search.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    by_name_.reserve(names.size());
    by_short_.reserve(names.size());
    by_folded_.reserve(names.size());
    // First every valid 8.3 name claims its upper-case form (the first in byte
    // order wins), so that no alias can take one; then the others get aliases.
    std::vector<dos_entry*> ordered;
    for (std::string& name : names) {
        auto placed = entries_.emplace_hint(entries_.end(), std::move(name), dos_entry{});
        dos_entry& entry = placed->second;
        entry.host_name = &placed->first;
        by_name_.emplace(std::string_view(*entry.host_name), &entry);
        std::string upper = ascii_upper(*entry.host_name);
        if (!claim_short_form(entry, upper)) {
            ordered.push_back(&entry);
        }
        by_folded_[std::move(upper)].push_back(&entry);
    }
    for (dos_entry* entry : ordered) {
        give_alias(*entry);
    }
}

const dos_entry* dos_directory::find_exact(const std::string& host_name) const {
    auto it = by_name_.find(std::string_view(host_name));
    return it == by_name_.end() ? nullptr : it->second;
}

const dos_entry* dos_directory::lookup(const std::string& component, bool long_names) const {
    if (long_names) {
        if (const dos_entry* exact = find_exact(component)) {
            return exact;
        }
    }
    std::string upper = ascii_upper(component);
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
    if (!claim_short_form(entry, ascii_upper(host_name))) {
        give_alias(entry);
    }
    return &entry;
}

void dos_directory::remove(const std::string& host_name) {
    auto it = entries_.find(host_name);
    if (it == entries_.end()) {
        return;
    }
    dos_entry* entry = &it->second;
    by_name_.erase(std::string_view(it->first));
    by_short_.erase(entry->short_name);
    auto folded = by_folded_.find(ascii_upper(host_name));
    if (folded != by_folded_.end()) {
        auto& list = folded->second;
        list.erase(std::remove(list.begin(), list.end(), entry), list.end());
        if (list.empty()) {
            by_folded_.erase(folded);
        }
    }
    // Its short name is free again for a new alias of its class.
    std::string key;
    unsigned n = 0;
    if (parse_alias(entry->short_name, key, n)) {
        auto next = next_alias_.find(key);
        if (next != next_alias_.end()) {
            next->second = std::min(next->second, n);
        }
    }
    entries_.erase(it);
}

}  // namespace talvoren
