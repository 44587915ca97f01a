// The aliases the POSIX layer gives host names that are no valid 8.3 name, by
// the DOS rules: basis, number, and the classes of aliases that share numbers.
#pragma once

#include <string>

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

}  // namespace talvoren
