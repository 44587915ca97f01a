// The aliases that host names which are no valid 8.3 name get by the DOS rules:
// basis, number, and the classes of aliases that share numbers. The POSIX layer
// names its entries so; a run foresees with them the short names of the files it
// is to create.
#pragma once

#include <climits>
#include <string>
#include <unordered_map>

#include "base/ascii_case.h"
#include "fs/dos_names.h"

namespace talvoren {

// The pieces an alias is made of: the cleaned basis of the name (before its last
// dot, leading dots dropped), cut to the six characters an alias can hold, and
// its cleaned extension (at most three characters).
struct alias_basis {
    std::string base;
    std::string extension;
};
alias_basis make_alias_basis(const std::string& host_name);

// The alias with number `n` (1 on): the first 8 - k characters of the base, then
// "~n" (k characters), then a dot and the extension when there is one.
std::string make_alias(const alias_basis& basis, unsigned n);

// The aliases that differ only in a number of `digits` digits form one class;
// its key is the alias text without the number. Two bases share the aliases of a
// class exactly when they give the same key.
std::string alias_class(const alias_basis& basis, unsigned digits);
// When `short_name` has the form of an alias ("AB~12.TXT"), its class key and
// number; false otherwise.
bool parse_alias(const std::string& short_name, std::string& class_key, unsigned& n);

// The alias of the lowest number that `taken(alias)` does not hold. `next` keeps
// per alias class the lowest number that may still be free (every lower one is
// taken), so that a new alias costs a few probes, not a scan; it is updated.
template <class Taken>
std::string pick_alias(const alias_basis& basis, std::unordered_map<std::string, unsigned>& next,
                       Taken taken) {
    // Numbers of each digit count form their own class, which other bases may
    // share (with two digits "REPORT A" and "REPORX B" both give "REPOR~10").
    unsigned low = 1;
    for (unsigned digits = 1;; ++digits) {
        const unsigned high = digits < 10 ? low * 10 : UINT_MAX;
        unsigned& free_from = next.try_emplace(alias_class(basis, digits), low).first->second;
        for (unsigned n = free_from > low ? free_from : low; n < high; ++n) {
            std::string alias = make_alias(basis, n);
            if (!taken(alias)) {
                free_from = n + 1;
                return alias;
            }
        }
        free_from = high;
        low = high;
    }
}

// The short name a new entry `long_name` takes in a directory whose short names
// `taken` tells: its upper-case form where that is a valid 8.3 name not taken,
// else an alias (pick_alias).
template <class Taken>
std::string new_short_name(const std::string& long_name,
                           std::unordered_map<std::string, unsigned>& next, Taken taken) {
    std::string upper = ascii_upper(long_name);
    if (is_valid_short_name(upper) && !taken(upper)) {
        return upper;
    }
    return pick_alias(make_alias_basis(long_name), next, taken);
}

}  // namespace talvoren
