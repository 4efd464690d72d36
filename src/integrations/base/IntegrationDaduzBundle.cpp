/*
 * Packs label parts into one ZIP with libzip, through two kinds of callback source. WriteZip gives
 * libzip an ArchiveSink for the archive's own bytes and a PartSource per entry; part contents are
 * not read until zip_close, which pulls each part, deflates it and pushes the result into the
 * BundleOutput. C++ exceptions must not cross libzip's C frames, so the callbacks record trouble
 * in a shared Outcome and return -1, and Fail turns that back into an exception afterwards.
 * Outcome, sink and part sources must therefore outlive the archive handle.
 */
#include "integrations/base/IntegrationDaduzBundle.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "integrations/base/IntegrationDaduzParts.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

// What went wrong inside a callback, raised again once the archive writer has returned.
struct Outcome {
    std::exception_ptr failure;
    bool cancelled = false;
    bool overLimit = false;

    // The first exception wins: one raised later, while libzip is backing out, does not hide the
    // cause.
    void Keep(std::exception_ptr e) {
        if (!failure) {
            failure = std::move(e);
        }
    }
};

// The archive's own file: write-only as far as we are concerned; for a new archive the
// writer first asks whether one is there, and is told it is not.
struct ArchiveSink {
    BundleOutput* out = nullptr;
    Outcome* outcome = nullptr;
    bool limited = false;
    uint64_t limit = 0;
    uint64_t position = 0;
    // The furthest end reached so far, needed to resolve seeks relative to the end after the
    // position has gone back to patch a header.
    uint64_t length = 0;
    zip_error_t error{};

    static zip_int64_t Call(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<ArchiveSink*>(self)->Handle(data, len, cmd);
    }

    zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_WRITABLE;
            case ZIP_SOURCE_STAT:
                // libzip reads ZIP_ER_READ with ENOENT as "no such file", which ZIP_CREATE turns
                // into a new archive; another error here would make the open fail.
                zip_error_set(&error, ZIP_ER_READ, ENOENT);
                return -1;
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error, data, len);
            case ZIP_SOURCE_BEGIN_WRITE:
                position = 0;
                return 0;
            case ZIP_SOURCE_WRITE: {
                // The check is on where this write ends, so patching an earlier header is not
                // counted twice. With a limit of 100, 10 bytes at position 90 pass, while 11 are
                // refused before they reach the output.
                if (limited && position + len > limit) {
                    outcome->overLimit = true;
                    zip_error_set(&error, ZIP_ER_WRITE, EFBIG);
                    return -1;
                }
                try {
                    out->WriteAt(position, std::string_view(static_cast<const char*>(data), len));
                } catch (...) {
                    outcome->Keep(std::current_exception());
                    zip_error_set(&error, ZIP_ER_WRITE, EIO);
                    return -1;
                }
                position += len;
                length = std::max(length, position);
                return static_cast<zip_int64_t>(len);
            }
            case ZIP_SOURCE_SEEK_WRITE: {
                // The helper reads offset and whence from `data` and sets `error` itself when the
                // target falls outside 0 to `length`, so a negative result needs no further error
                // here.
                const zip_int64_t to =
                    zip_source_seek_compute_offset(position, length, data, len, &error);
                if (to < 0) {
                    return -1;
                }
                position = static_cast<uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE:
                return static_cast<zip_int64_t>(position);
            // Bytes reach the output as they are written, so a commit has nothing left to do and a
            // rollback takes nothing back.
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_COMMIT_WRITE:
            case ZIP_SOURCE_ROLLBACK_WRITE:
            case ZIP_SOURCE_REMOVE:
            case ZIP_SOURCE_FREE:
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_TELL:
                return 0;
            default:
                zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

// One part as an entry's data: read when the writer opens it, dropped when it closes it.
struct PartSource {
    const IntegrationDaduzParts* parts = nullptr;
    size_t index = 0;
    std::stop_token stop;
    Outcome* outcome = nullptr;
    std::shared_ptr<const std::string> bytes;
    uint64_t position = 0;
    zip_error_t error{};

    static zip_int64_t Call(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<PartSource*>(self)->Handle(data, len, cmd);
    }

    zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_READABLE;
            case ZIP_SOURCE_OPEN:
                // Parts are opened one after another during zip_close, which makes this the point
                // where a long bundle can be stopped between two parts.
                if (stop.stop_requested()) {
                    outcome->cancelled = true;
                    zip_error_set(&error, ZIP_ER_CANCELLED, 0);
                    return -1;
                }
                try {
                    bytes = parts->At(index);
                } catch (...) {
                    outcome->Keep(std::current_exception());
                    zip_error_set(&error, ZIP_ER_READ, EIO);
                    return -1;
                }
                position = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                // Copies at most what is left, and 0 tells libzip the data has ended. A part of
                // 10000 bytes asked for in blocks of 8192 yields 8192, then 1808, then 0. Since
                // `position` grows only by `n`, the subtraction cannot wrap.
                const uint64_t n = std::min<uint64_t>(len, bytes->size() - position);
                std::memcpy(data, bytes->data() + position, n);
                position += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE:
                // Drops this source's hold on the part, so bytes read from disk for this entry do
                // not stay in memory while the next one is packed.
                bytes.reset();
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                // With its length known the entry needs no ZIP64 field for safety's sake.
                if (const auto size = parts->SizeOf(index)) {
                    st->size = *size;
                    st->valid |= ZIP_STAT_SIZE;
                }
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error, data, len);
            case ZIP_SOURCE_FREE:
                return 0;
            default:
                zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

// Picks the exception by what the callbacks recorded, since libzip's own text would only say that
// a read or write failed. Cancellation comes first, then the limit, then the stored exception with
// its original type; `reason` is used when the Outcome is empty, that is, when the trouble arose
// in libzip itself.
[[noreturn]] void Fail(const Outcome& outcome, const std::string& reason) {
    if (outcome.cancelled) {
        throw OperationCancelled();
    }
    if (outcome.overLimit) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    if (outcome.failure) {
        std::rethrow_exception(outcome.failure);
    }
    throw IoError("Не удалось собрать архив этикеток: " + reason);
}

}  // namespace

void MemoryBundleOutput::WriteAt(uint64_t offset, std::string_view bytes) {
    // Grows to the end of the write and never shrinks; a gap before `offset` is filled with zeros.
    // With 10 bytes held, 4 bytes at offset 8 make it 12, while 4 bytes at offset 2 overwrite in
    // place.
    if (bytes_.size() < offset + bytes.size()) {
        bytes_.resize(offset + bytes.size());
    }
    std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
}

FileBundleOutput::FileBundleOutput(int fd) : fd_(fd) {
    // Offset 0 of the output maps to the descriptor's current position, so whatever precedes it in
    // the file is left alone. A descriptor that cannot seek, such as a pipe, fails here, before
    // anything is written.
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) {
        throw IoError(std::string("Не удалось записать файл этикеток: ") + SystemErrors::Text(errno));
    }
    base_ = static_cast<uint64_t>(at);
}

void FileBundleOutput::WriteAt(uint64_t offset, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take fewer bytes than asked, hence the loop, and it leaves the descriptor's
        // own position unmoved, which is why Finish exists.
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(base_ + offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 would make the loop spin forever, so it counts as an I/O error; errno is
        // meaningful only for a negative result.
        if (n <= 0) {
            throw IoError(std::string("Не удалось записать файл этикеток: ") +
                          SystemErrors::Text(n < 0 ? errno : EIO));
        }
        done += static_cast<size_t>(n);
    }
    // Relative to `base_`, and a maximum because header patches end well before the furthest byte.
    end_ = std::max(end_, offset + bytes.size());
}

void FileBundleOutput::Finish() { ::lseek(fd_, static_cast<off_t>(base_ + end_), SEEK_SET); }

std::string IntegrationDaduzBundle::EntryName(size_t number, std::string_view partExtension) {
    std::string digits = std::to_string(number);
    // Pads to three digits and leaves longer numbers whole: 7 with "pdf" gives "daduz-007.pdf".
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    return "daduz-" + digits + "." + std::string(partExtension);
}

std::string IntegrationDaduzBundle::Zip(const IntegrationDaduzParts& parts,
                                        std::string_view partExtension) {
    MemoryBundleOutput out;
    // A default stop_token never reports a stop, and with `limited` false the 0 is not looked at.
    WriteZip(out, parts, partExtension, {}, false, 0);
    // Bytes() returns a reference, so without the move the whole archive would be copied.
    return std::move(out.Bytes());
}

void IntegrationDaduzBundle::WriteZip(BundleOutput& out, const IntegrationDaduzParts& parts,
                                      std::string_view partExtension, std::stop_token stop,
                                      bool limited, uint64_t limit) {
    Outcome outcome;
    ArchiveSink sink{&out, &outcome, limited, limit};
    zip_error_init(&sink.error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_function_create(&ArchiveSink::Call, &sink, &error);
    if (!target) {
        Fail(outcome, zip_error_strerror(&error));
    }
    zip_t* archive = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it and frees it on close or discard.
        zip_source_free(target);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        Fail(outcome, reason);
    }
    // The sources live until the archive is closed or discarded.
    std::vector<std::unique_ptr<PartSource>> sources;
    sources.reserve(parts.Count());
    // Does not return, as Fail throws. The reason is already a std::string by then, because text
    // from zip_strerror belongs to the archive that the discard frees.
    const auto abandon = [&](const std::string& reason) {
        zip_discard(archive);
        Fail(outcome, reason);
    };
    for (size_t i = 0; i < parts.Count(); ++i) {
        auto part = std::make_unique<PartSource>();
        part->parts = &parts;
        part->index = i;
        part->stop = stop;
        part->outcome = &outcome;
        zip_error_init(&part->error);
        zip_source_t* data = zip_source_function_create(&PartSource::Call, part.get(), &error);
        if (!data) {
            abandon(zip_error_strerror(&error));
        }
        // libzip keeps the raw pointer, so the object goes into the vector before the entry is
        // added; its heap address stays the same when the unique_ptr moves.
        sources.push_back(std::move(part));
        const std::string name = EntryName(i + 1, partExtension);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Ownership of `data` passes to the archive only when the add succeeds.
            zip_source_free(data);
            abandon(zip_strerror(archive));
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0) {
            abandon(zip_strerror(archive));
        }
    }
    if (stop.stop_requested()) {
        outcome.cancelled = true;
        abandon("cancelled");
    }
    // This is where the parts are read, deflated and written. On failure libzip keeps the archive
    // open, so it still has to be discarded.
    if (zip_close(archive) != 0) {
        abandon(zip_strerror(archive));
    }
}

}  // namespace daduz
