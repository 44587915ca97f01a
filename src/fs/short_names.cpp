/*
 * Splits a long host name into the pieces of an 8.3 alias, builds the numbered alias from them,
 * and reads such an alias back. Building and reading meet in the class key: alias_class derives it
 * from the pieces, parse_alias from a finished name, and both must give the same text for one
 * class. No state is kept here.
 */
#include "fs/short_names.h"

#include "base/ascii_case.h"
#include "fs/dos_names.h"

namespace talvoren {

namespace {

// Upper case, blanks and dots dropped, other characters 8.3 does not allow as
// '_'; at most `limit` characters of the result are kept.
std::string clean_alias_part(const std::string& text, std::size_t from, std::size_t to,
                             std::size_t limit) {
    std::string out;
    for (std::size_t i = from; i < to && out.size() < limit; ++i) {
        char c = text[i];
        if (c == ' ' || c == '.') {
            continue;
        }
        out += is_short_name_char(c) ? ascii_upper(c) : '_';
    }
    return out;
}

// The dot is written even without an extension, so that both callers agree: base REPORT with two
// digits and the name REPOR~10 both give "REPOR~2.".
std::string class_key(const std::string& prefix, unsigned digits, const std::string& extension) {
    return prefix + '~' + std::to_string(digits) + '.' + extension;
}

}  // namespace

alias_basis make_alias_basis(const std::string& host_name) {
    std::size_t first = host_name.find_first_not_of('.');
    if (first == std::string::npos) {
        first = host_name.size();
    }
    std::size_t dot = host_name.rfind('.');
    alias_basis basis;
    // A dot before `first` is a leading one and starts no extension: ".profile" gives the base
    // PROFIL, and a name of dots alone an empty base.
    if (dot == std::string::npos || dot < first) {
        basis.base = clean_alias_part(host_name, first, host_name.size(), 6);
    } else {
        basis.base = clean_alias_part(host_name, first, dot, 6);
        basis.extension = clean_alias_part(host_name, dot + 1, host_name.size(), 3);
    }
    return basis;
}

std::string make_alias(const alias_basis& basis, unsigned n) {
    std::string tail = "~" + std::to_string(n);
    std::size_t keep = tail.size() < 8 ? 8 - tail.size() : 0;
    std::string alias = basis.base.substr(0, keep) + tail;
    if (!basis.extension.empty()) {
        alias += '.';
        alias += basis.extension;
    }
    return alias;
}

std::string alias_class(const alias_basis& basis, unsigned digits) {
    // Must cut the base as make_alias does: 7 is 8 less the tilde.
    std::size_t keep = digits < 7 ? 7 - digits : 0;
    return class_key(basis.base.substr(0, keep), digits, basis.extension);
}

bool parse_alias(const std::string& short_name, std::string& key, unsigned& n) {
    std::size_t dot = short_name.find('.');
    std::size_t end = dot == std::string::npos ? short_name.size() : dot;
    std::size_t tilde = end == 0 ? std::string::npos : short_name.rfind('~', end - 1);
    // One to seven digits without a leading zero, so the value stays below 10,000,000 and cannot
    // overflow.
    if (tilde == std::string::npos || end - tilde < 2 || end - tilde > 8 ||
        short_name[tilde + 1] == '0') {
        return false;
    }
    unsigned value = 0;
    for (std::size_t i = tilde + 1; i < end; ++i) {
        if (short_name[i] < '0' || short_name[i] > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(short_name[i] - '0');
    }
    std::string extension = dot == std::string::npos ? std::string() : short_name.substr(dot + 1);
    key = class_key(short_name.substr(0, tilde), static_cast<unsigned>(end - tilde - 1), extension);
    n = value;
    return true;
}

}  // namespace talvoren
