// The fixture of the contract suites: one implementation of the file services
// under test, the in-memory services or the host's own, each with an empty
// directory to work in. What only a host can show (its own view of a file, a
// handle closed or never given out, which the in-memory services report as the
// test's fault, another program's hold, a hard link) is checked on the host
// alone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ascii_case.h"
#include "doubles/flag_names.h"
#include "doubles/memory_file_services.h"
#include "doubles/recording_services.h"
#include "fs/dos_names.h"
#include "fs/file_services.h"
#include "fs/host.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::any_entry;
using test::any_file;
using test::create_exclusive;
using test::permit_read_write;
using test::read_shared;
using test::write_exclusive;
using test::write_file;

// One implementation under test, with an empty directory to work in.
class services_under_test {
public:
    virtual ~services_under_test() = default;
    virtual file_services& services() = 0;
    // The working directory as a DOS path with its final backslash.
    virtual std::string root() const = 0;
    // Whether these are the host's own services, whose files the host shows too.
    virtual bool is_host() const = 0;
    // The host path of the entry `name` of the working directory (host only).
    virtual std::string host_path(const std::string& name) const = 0;
    // Whether a search delivers entries in byte order of their long names.
    virtual bool searches_in_name_order() const = 0;
    // Hides the existing entry `name` (a dot name) from a plain search.
    virtual void hide(const std::string& name) = 0;
    // Makes the existing directory `name` of the working directory the current
    // one, for the life of this object.
    virtual void enter(const std::string& name) = 0;
    // Writes the file `name` (backslashes between components) past the services,
    // as another program would.
    virtual void put(const std::string& name, const std::string& bytes) = 0;
};

class in_memory : public services_under_test {
public:
    in_memory() { mem_.make_dir("C:\\WORK"); }
    file_services& services() override { return mem_; }
    std::string root() const override { return "C:\\WORK\\"; }
    bool is_host() const override { return false; }
    std::string host_path(const std::string&) const override { return ""; }
    bool searches_in_name_order() const override { return true; }
    void hide(const std::string&) override {}  // a dot name is hidden already
    void enter(const std::string& name) override { mem_.set_current_directory(root() + name); }
    void put(const std::string& name, const std::string& bytes) override {
        mem_.write_file(root() + name, bytes);
    }

private:
    test::memory_file_services mem_;
};

class on_host : public services_under_test {
public:
    on_host() { forget_host_state(); }
    ~on_host() override {
        if (!saved_.empty()) {
            std::filesystem::current_path(saved_);
        }
        forget_host_state();
    }
    file_services& services() override { return host_file_services(); }
    std::string root() const override { return dir_.dos(); }
    bool is_host() const override { return true; }
    std::string host_path(const std::string& name) const override { return dir_ / name; }
#ifdef _WIN32
    bool searches_in_name_order() const override { return false; }
#else
    bool searches_in_name_order() const override { return true; }
#endif
    void hide(const std::string& name) override { test::hide_dot_entry(dir_ / name); }
    void enter(const std::string& name) override {
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::u8path(dir_ / name));
        forget_host_state();
    }
    void put(const std::string& name, const std::string& bytes) override {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        test::write_file(dir_ / relative, bytes);
        forget_host_state();  // made behind the layer's back
    }

private:
    test::scratch_dir dir_;
    std::filesystem::path saved_;
};

using factory = std::unique_ptr<services_under_test> (*)();

class FileServicesContract : public ::testing::TestWithParam<factory> {
protected:
    void SetUp() override { under_test_ = GetParam()(); }

    file_services& fs() { return under_test_->services(); }
    std::string at(const std::string& name) const { return under_test_->root() + name; }
    bool on_host() const { return under_test_->is_host(); }

    // Creates `name` in the working directory holding `bytes`.
    void make(const std::string& name, const std::string& bytes) {
        const int h =
            fs().lfn_open(at(name), open_write | share_deny_all | open_create | open_truncate, 0);
        ASSERT_GE(h, 0) << name;
        ASSERT_TRUE(fs().write_all(h, bytes.data(), bytes.size()));
        ASSERT_EQ(fs().close(h), 0);
    }
    void put(const std::string& name, const std::string& bytes) { under_test_->put(name, bytes); }
    std::string contents(const std::string& name) {
        const int h = fs().lfn_open(at(name), open_read | share_deny_write, 0);
        EXPECT_GE(h, 0) << name;
        if (h < 0) {
            return "<none>";
        }
        std::string text;
        char chunk[7];
        for (long n; (n = fs().read(h, chunk, sizeof chunk)) > 0;) {
            text.append(chunk, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(fs().close(h), 0);
        return text;
    }
    // "SHORT:attributes" of every entry `pattern` finds, sorted.
    std::vector<std::string> search(const std::string& pattern, unsigned mask) {
        std::vector<std::string> names;
        find_record record;
        for (int rc = fs().find_first(at(pattern), mask, record); rc == 0;
             rc = fs().find_next(record)) {
            names.push_back(record.short_name + ":" + std::to_string(record.attributes));
        }
        // Each host delivers in its own order.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The short names `pattern` finds, in the order delivered where the services
    // keep byte order of names, sorted elsewhere.
    std::vector<std::string> found(const std::string& pattern, unsigned mask) {
        std::vector<std::string> names;
        find_record record;
        for (int rc = fs().find_first(at(pattern), mask, record); rc == 0;
             rc = fs().find_next(record)) {
            names.push_back(record.short_name);
        }
        if (!under_test_->searches_in_name_order()) {
            std::sort(names.begin(), names.end());
        }
        return names;
    }
    std::string short_name(const std::string& name) {
        std::string short_path;
        EXPECT_EQ(fs().get_short_path(at(name), short_path), 0) << name;
        return short_path.substr(short_path.rfind('\\') + 1);
    }

    std::unique_ptr<services_under_test> under_test_;
};

// Runs the suite `suite` on every implementation, named InMemory and Host.
#define TALVOREN_CONTRACT_IMPLEMENTATIONS(suite)                                   \
    INSTANTIATE_TEST_SUITE_P(Implementations, suite,                               \
                             ::testing::Values(                                    \
                                 +[]() -> std::unique_ptr<services_under_test> {   \
                                     return std::make_unique<in_memory>();         \
                                 },                                                \
                                 +[]() -> std::unique_ptr<services_under_test> {   \
                                     return std::make_unique<on_host>();           \
                                 }),                                               \
                             [](const ::testing::TestParamInfo<factory>& param) {  \
                                 return param.index == 0 ? std::string("InMemory") \
                                                         : std::string("Host");    \
                             })

}  // namespace
}  // namespace talvoren
