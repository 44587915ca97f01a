// The short names of a directory through a listing and later adds and removes:
// every short name is a valid upper-case 8.3 name, unique in the directory, and
// resolves to its own entry; a short name is the name's own upper-case form or
// an alias of its basis, and a valid 8.3 name loses its form only to another.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/ascii_case.h"
#include "fs/dos_names.h"
#include "fs/posix/dos_directory.h"
#include "fs/short_names.h"
#include "fuzz_support.h"

using namespace talvoren;
using namespace talvoren::fuzz;
using namespace talvoren::posix;

namespace {

bool plain_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == ' ' ||
                        c == '~';
        if (!ok)
            return false;
    }
    return true;
}

bool is_alias_of(const std::string& short_name, const std::string& host_name) {
    std::string key;
    unsigned n = 0;
    return parse_alias(short_name, key, n) &&
           make_alias(make_alias_basis(host_name), n) == short_name;
}

// `listed_only`: no entry was removed since the listing, so every valid 8.3
// name that lacks its own form lost it to another entry (a short name stays
// fixed for the run, even when the name it gave way to goes).
void check_directory(const dos_directory& dir, bool listed_only) {
    std::set<std::string> shorts;
    for (const auto& [host, entry] : dir.entries()) {
        const std::string& s = entry.short_name;
        check(entry.host_name == &host, "entry does not point to its own key");
        check(is_valid_short_name(s), "short name is not a valid 8.3 name");
        check(ascii_upper(s) == s, "short name is not upper case");
        check(shorts.insert(s).second, "short name given twice");
        check(dir.find_exact(host) == &entry, "host name does not find its entry");
        check(dir.lookup(host, true) == &entry, "long lookup of the host name misses");
        check(dir.lookup(s, false) == &entry, "short name does not resolve to its entry");
        const std::string upper = ascii_upper(host);
        if (s != upper) {
            check(is_alias_of(s, host), "short name is neither its own form nor its alias");
        }
    }
    if (!listed_only)
        return;
    for (const auto& [host, entry] : dir.entries()) {
        const std::string upper = ascii_upper(host);
        if (is_valid_short_name(upper) && entry.short_name != upper) {
            check(shorts.count(upper) == 1, "valid 8.3 name lost its form to no one");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_process();
    return 0;
}

// Segments separated by NUL; the first byte of each says what it does:
// 0 a name of the first listing, 1 add, 2 remove, 3 remove the entry at an index.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byte_source in(data, size);
    std::vector<std::string> listing;
    std::vector<std::pair<int, std::string>> operations;
    while (!in.empty() && operations.size() + listing.size() < 300) {
        const int op = in.byte() % 4;
        std::string name = in.until('\0');
        if (op == 0) {
            listing.push_back(std::move(name));
        } else {
            operations.emplace_back(op, std::move(name));
        }
    }
    dos_directory dir;
    dir.assign(listing);
    for (const std::string& name : listing) {
        if (plain_name(name))
            check(dir.find_exact(name) != nullptr, "plain name not listed");
    }
    for (const auto& [host, entry] : dir.entries()) {
        bool listed = false;
        for (const std::string& name : listing)
            listed = listed || name == host;
        check(listed, "entry that was not in the listing");
    }
    check_directory(dir, true);
    bool removed = false;
    for (const auto& [op, name] : operations) {
        if (op == 1) {
            const dos_entry* added = dir.add(name);
            if (plain_name(name))
                check(added != nullptr, "plain name not added");
            if (added != nullptr) {
                check(*added->host_name == name, "add returned another entry");
                check(dir.find_exact(name) == added, "added name not found");
            }
        } else {
            std::string victim = name;
            if (op == 3 && !dir.entries().empty()) {
                auto it = dir.entries().begin();
                std::advance(it, static_cast<long>(name.size() % dir.entries().size()));
                victim = it->first;
            }
            dir.remove(victim);
            removed = true;
            check(dir.find_exact(victim) == nullptr, "removed name still found");
        }
        check_directory(dir, !removed);
    }
    return 0;
}
