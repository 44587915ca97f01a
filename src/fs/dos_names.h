// DOS names: the 8.3 form, the aliases given to other names, and the DOS way of
// matching a search pattern against a short name. Names are bytes; only the
// ASCII letters fold.
#pragma once

#include <string>

namespace talvoren {

// `text` with its ASCII letters in upper case.
std::string upper_ascii(const std::string& text);

// True when `name` is a valid 8.3 name as it stands: one to eight name
// characters, optionally a dot and one to three extension characters, only
// characters 8.3 allows (letters are accepted in either case).
bool is_valid_short_name(const std::string& name);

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

// True when the short name `short_name` matches the DOS search pattern `pattern`:
// name and extension are fields of 8 and 3 characters, `*` fills the rest of its
// field with `?`, and `?` matches any character or the end of the field.
bool dos_pattern_match(const std::string& pattern, const std::string& short_name);

// True when the host name `name` holds a byte that no DOS long name can hold:
// one of \ / : * ? " < > | or a control character 0x01-0x1F (or a zero byte).
bool holds_non_dos_char(const std::string& name);

// True when `text` holds a `*` or a `?`.
bool has_wildcards(const std::string& text);

}  // namespace talvoren
