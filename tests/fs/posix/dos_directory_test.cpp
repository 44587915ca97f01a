// The directory cache of the POSIX layer against a plain model of its rules: a
// list of host names with their short names, searched from end to end.
#include "fs/posix/dos_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/ascii_case.h"
#include "fs/dos_names.h"
#include "fs/short_names.h"

namespace talvoren::posix {
namespace {

// Host name to short name, in byte order of host names.
struct model {
    std::map<std::string, std::string> entries;
    std::set<std::string> shorts;  // the short names in use

    static bool reachable(const std::string& name) {
        return !name.empty() && name != "." && name != ".." && !holds_non_dos_char(name);
    }
    bool taken(const std::string& short_name) const { return shorts.count(short_name) != 0; }
    void put(const std::string& host, const std::string& short_name) {
        entries[host] = short_name;
        shorts.insert(short_name);
    }
    void erase(const std::string& host) {
        auto it = entries.find(host);
        if (it != entries.end()) {
            shorts.erase(it->second);
            entries.erase(it);
        }
    }
    // The upper-case form when it is a valid 8.3 name and free, else the lowest
    // free alias number.
    std::string short_name_for(const std::string& host) const {
        std::string upper = ascii_upper(host);
        if (is_valid_short_name(upper) && !taken(upper)) {
            return upper;
        }
        alias_basis basis = make_alias_basis(host);
        for (unsigned n = 1;; ++n) {
            std::string alias = make_alias(basis, n);
            if (!taken(alias)) {
                return alias;
            }
        }
    }
    void assign(std::vector<std::string> names) {
        entries.clear();
        shorts.clear();
        std::sort(names.begin(), names.end());
        std::vector<std::string> pending;
        for (const std::string& name : names) {
            if (!reachable(name) || entries.count(name) != 0) {
                continue;
            }
            std::string upper = ascii_upper(name);
            if (is_valid_short_name(upper) && !taken(upper)) {
                put(name, upper);
            } else {
                entries[name] = "";
                pending.push_back(name);
            }
        }
        for (const std::string& name : pending) {
            put(name, short_name_for(name));
        }
    }
    void add(const std::string& host) {
        if (entries.count(host) == 0 && reachable(host)) {
            put(host, short_name_for(host));
        }
    }
    // The host name `component` resolves to, or "" for none.
    std::string lookup(const std::string& component, bool long_names) const {
        if (long_names && entries.count(component) != 0) {
            return component;
        }
        for (const auto& item : entries) {
            if (item.second == ascii_upper(component)) {
                return item.first;
            }
        }
        if (long_names) {
            for (const auto& item : entries) {  // byte order: the first match is the lowest
                if (equal_ignoring_ascii_case(item.first, component)) {
                    return item.first;
                }
            }
        }
        return "";
    }
};

std::string found_name(const dos_entry* entry) { return entry == nullptr ? "" : *entry->host_name; }

void expect_same(const dos_directory& dir, const model& m, const std::vector<std::string>& probes) {
    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& item : dir.entries()) {
        ASSERT_EQ(item.second.host_name, &item.first);
        listed.emplace_back(item.first, item.second.short_name);
    }
    std::vector<std::pair<std::string, std::string>> wanted(m.entries.begin(), m.entries.end());
    ASSERT_EQ(listed, wanted);
    ASSERT_EQ(dir.entries().size(), wanted.size());
    for (const std::string& probe : probes) {
        for (bool long_names : {true, false}) {
            ASSERT_EQ(found_name(dir.lookup(probe, long_names)), m.lookup(probe, long_names))
                << probe << " long names " << long_names;
        }
        ASSERT_EQ(found_name(dir.find_exact(probe)), m.entries.count(probe) ? probe : "");
    }
}

// Names that collide in every way the rules care about: case, aliases of one
// basis, names of alias form, names no 8.3 name can be.
std::vector<std::string> name_pool() {
    std::vector<std::string> pool = {"a.txt",
                                     "A.TXT",
                                     "a.TXT",
                                     "readme",
                                     "README",
                                     "ReadMe",
                                     "long name.txt",
                                     "LONGNA~1.TXT",
                                     "longna~2.txt",
                                     "longname.txt",
                                     "long.name.txt",
                                     ".hidden",
                                     "x?y",
                                     "",
                                     ".",
                                     "..",
                                     "report a",
                                     "reporx b",
                                     "\xc3\xa9t\xc3\xa9.doc"};
    for (int i = 0; i < 14; ++i) {
        pool.push_back("long name " + std::to_string(i) + ".txt");
    }
    return pool;
}

TEST(DosDirectoryPosix, RandomChangesMatchTheModel) {
    const std::vector<std::string> pool = name_pool();
    std::mt19937 rng(14);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> names;
        for (std::size_t n = rng() % 20; n > 0; --n) {
            names.push_back(pool[rng() % pool.size()]);
        }
        dos_directory dir;
        model m;
        dir.assign(names);
        m.assign(names);
        expect_same(dir, m, pool);
        for (int step = 0; step < 60; ++step) {
            const std::string& name = pool[rng() % pool.size()];
            if (rng() % 3 == 0) {
                dir.remove(name);
                m.erase(name);
            } else {
                const dos_entry* added = dir.add(name);
                m.add(name);
                ASSERT_EQ(found_name(added), m.entries.count(name) ? name : "");
            }
            // Listing between changes sorts the new entries in; sometimes many
            // changes pile up first.
            if (rng() % 4 == 0) {
                expect_same(dir, m, pool);
            }
        }
        expect_same(dir, m, pool);
    }
}

// Thousands of entries added, removed and added again: the indexes grow and drop
// their removed marks without losing or repeating an entry.
TEST(DosDirectoryPosix, ManyEntriesStayFindable) {
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        names.push_back("name number " + std::to_string(i) + ".txt");
        names.push_back("f" + std::to_string(i) + ".c");
    }
    dos_directory dir;
    model m;
    dir.assign(std::vector<std::string>(names.begin(), names.begin() + 2000));
    m.assign(std::vector<std::string>(names.begin(), names.begin() + 2000));
    for (std::size_t i = 2000; i < names.size(); ++i) {  // in reverse order of bytes too
        const std::string& name = names[names.size() - 1 - (i - 2000)];
        dir.add(name);
        m.add(name);
    }
    for (std::size_t i = 0; i < names.size(); i += 2) {
        dir.remove(names[i]);
        m.erase(names[i]);
    }
    for (std::size_t i = 0; i < names.size(); i += 4) {
        dir.add(names[i]);
        m.add(names[i]);
    }
    std::vector<std::string> probes(names.begin(), names.begin() + 200);
    probes.push_back("NAMENU~1.TXT");
    probes.push_back("NAMENU~9.TXT");
    probes.push_back("F17.C");
    expect_same(dir, m, probes);
}

}  // namespace
}  // namespace talvoren::posix
