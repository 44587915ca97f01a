#include "merge/read_ahead.h"

#include <utility>

#include "base/fatal.h"
#include "fs/file_services.h"
#include "fs/owned_handle.h"
#include "merge/file_job.h"

namespace talvoren {

namespace {

// Keeps what the writer hands on, within what the budget grants.
class captured_text : public byte_sink {
public:
    captured_text(read_ahead& out, const budget_request& grow) : out_(out), grow_(grow) {}

    status put(const char* data, std::size_t size) override {
        const std::size_t held = out_.text.size() + size;
        if (held > out_.reserved) {
            if (!grow_(held - out_.reserved)) {
                return make_error(exit_out_of_memory, "read-ahead budget spent");
            }
            out_.reserved = held;
        }
        out_.text.append(data, size);
        out_.puts.push_back(size);
        return std::nullopt;
    }

private:
    read_ahead& out_;
    const budget_request& grow_;
};

}  // namespace

bool take_over_source(file_services& files, read_ahead& ahead, const std::string& path, int flags,
                      int& handle, file_stamp& now) {
    if (!ahead.ready || ahead.handle < 0 ||
        files.lock_opened(ahead.handle, path, flags, now) != 0) {
        return false;
    }
    handle = ahead.handle;
    ahead.handle = -1;
    return true;
}

bool ahead_matches(const read_ahead& ahead, const file_stamp& opened) {
    return ahead.ready && ahead.stamp == opened;
}

status replay(const read_ahead& ahead, byte_sink& sink) {
    std::size_t at = 0;
    for (const std::size_t size : ahead.puts) {
        if (status error = sink.put(ahead.text.data() + at, size)) {
            return error;
        }
        at += size;
    }
    return std::nullopt;
}

ahead_merger::ahead_merger(file_services& files, library& lib, const file_extras& extras)
    : files_(files), lib_(lib), extras_(extras), line_buffer_(line_buffer_size) {
    reader_.files = &files;
    survey_reader_.files = &files;
    init_reader(reader_);
    for (const added_section& section : extras_.added) {
        added_ids_.push_back(section.id);
    }
}

// As the file job's own look before the update, so that the same text is added.
void ahead_merger::survey(int handle, const section_tags& tags, insertion& insert) {
    if (extras_.added.empty()) {
        return;
    }
    if (survey_reader_.buffer.empty()) {
        init_reader(survey_reader_);
    }
    sections_to_add(survey_file(handle, survey_reader_, line_buffer_.data(), tags, added_ids_),
                    extras_.added, insert);
}

// A file that changes while it is read here changes its stamp too: the commit,
// which compares the stamp, then compares again.
bool ahead_merger::equals_text(int handle, read_ahead& out) {
    if (files_.get_file_stamp(handle, out.compared) != 0 ||
        out.compared.size != static_cast<std::int64_t>(out.text.size())) {
        return false;
    }
    if (compare_block_.empty()) {
        compare_block_.resize(compare_block_size);
    }
    char* block = compare_block_.data();
    const long block_size = static_cast<long>(compare_block_.size());
    std::size_t at = 0;
    while (at < out.text.size()) {
        const long got = files_.read_at(handle, static_cast<std::int64_t>(at), block, block_size);
        if (got <= 0 || static_cast<std::size_t>(got) > out.text.size() - at ||
            out.text.compare(at, static_cast<std::size_t>(got), block,
                             static_cast<std::size_t>(got)) != 0) {
            return false;
        }
        at += static_cast<std::size_t>(got);
    }
    return true;
}

void ahead_merger::compare_with(int source, const ahead_compare& compare, read_ahead& out) {
    if (compare.kind == ahead_compare::source) {
        out.same_as_compared = equals_text(source, out);
        return;
    }
    // Opened as the source is, without a lock and never through a link; the
    // commit trusts the verdict only for the file its own open finds.
    const int flags = open_read | open_unlocked | open_no_follow;
    owned_handle existing(files_, compare.lfn ? files_.lfn_open(compare.path, flags, 0)
                                              : files_.open(compare.path, flags | open_binary, 0));
    out.same_as_compared = existing.get() >= 0 && equals_text(existing.get(), out);
}

void ahead_merger::merge(const std::string& path, const section_tags& tags,
                         const budget_request& grow, read_ahead& out,
                         const ahead_compare& compare) {
    out.ready = false;
    out.same_as_compared = false;
    // Closed on every way out but a ready one, a shortage of memory included.
    owned_handle held(files_, files_.open(path, open_read | open_unlocked | open_binary, 0));
    const int handle = held.get();
    if (handle < 0) {
        return;
    }
    // The text is about as long as the source: a file larger than what is left
    // of the budget is not read at all.
    if (files_.get_file_stamp(handle, out.stamp) != 0 || out.stamp.size < 0 ||
        !grow(static_cast<std::size_t>(out.stamp.size))) {
        return;
    }
    out.reserved = static_cast<std::size_t>(out.stamp.size);
    out.text.reserve(out.reserved);
    survey(handle, tags, out.insert);
    captured_text sink(out, grow);
    writer_.start(sink);
    merge_source scanned{handle, &reader_, path};
    const status error =
        merge_file(scanned, writer_, tags, lib_, line_buffer_.data(), out.substitutions,
                   &out.insert, extras_.report_strays ? &out.strays : nullptr);
    out.read_size = reader_.at_end ? reader_.file_pos : -1;
    out.ready = !error;
    if (out.ready && compare.kind != ahead_compare::nothing) {
        compare_with(handle, compare, out);
    }
    if (out.ready) {
        out.handle = held.release();  // for the job, which spares an open of its own
    }
}

}  // namespace talvoren
