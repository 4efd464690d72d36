// Saving the profile and its catalogue, with rollback.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/Sha256.h"
#include "core/storage/FileLock.h"
#include "core/storage/Paths.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"
#include "settings/HostJson.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/UiProfileRules.h"

namespace daduz {

namespace {

constexpr HostJsonOptions kProfileOptions{32, true, true};
// RejectedName writes this mark and RejectedCopies searches for it, so both must use the same
// text.
constexpr const char* kRejectedMark = ".rejected-";

// The result is compared as text with what FileHash returns, so the letter case matters here.
std::string Fingerprint(std::string_view bytes) {
    Sha256 sha;
    sha.Update(bytes);
    return sha.HexDigest(HexText::Case::Upper);
}

// A byte copy of `source` under a name that must not exist yet, flushed to disk; a copy
// that fails half-way is removed.
void CopyToNew(int dir, const std::string& source, const std::string& target) {
    // O_NONBLOCK keeps the open from hanging if the name turns out to be a pipe; the check that
    // follows then refuses anything but a regular file.
    UniqueFd in = SafeFiles::OpenAt(dir, SafeFiles::Name(source), O_RDONLY | O_NONBLOCK, 0, source);
    if (!S_ISREG(SafeFiles::Stat(in.Get(), source).st_mode)) {
        SafeFiles::NotRegular("Не удалось прочитать файл", source);
    }
    const std::string name = SafeFiles::Name(target);
    // This open stays outside the try block: if the name is already taken, the failure must not
    // delete the file that was there.
    UniqueFd out = SafeFiles::OpenAt(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0600, target);
    try {
        std::string buffer(64 * 1024, '\0');
        for (;;) {
            const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
            if (n < 0) {
                // A read interrupted by a signal has transferred nothing, so it is simply
                // repeated.
                if (errno == EINTR) {
                    continue;
                }
                SafeFiles::Fail(errno, "Не удалось прочитать файл", source);
            }
            if (n == 0) {
                break;
            }
            SafeFiles::WriteAll(out.Get(), std::string_view(buffer.data(), static_cast<size_t>(n)),
                                target);
        }
        SafeFiles::Sync(out.Get(), target);
        // Closed explicitly inside the try block, so an error reported by the close also removes
        // the copy.
        out.Close(target);
    } catch (...) {
        ::unlinkat(dir, name.c_str(), 0);
        throw;
    }
}

void RemoveFile(int dir, const std::string& path) {
    if (::unlinkat(dir, SafeFiles::Name(path).c_str(), 0) != 0) {
        SafeFiles::Fail(errno, "Не удалось удалить файл", path);
    }
}

// "….rejected-20250131T235959.123456Z-1a2b3c4d": names sort in the order the copies were
// made, and the random tail keeps two copies made within one microsecond apart.
std::string RejectedName(const std::string& profile) {
    // Seconds and microseconds come from one clock reading, so the second cannot roll over between
    // them.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1'000'000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    return fmt::format("{}{}{:%Y%m%dT%H%M%S}.{:06}Z-{}", profile, kRejectedMark, utc, micros,
                       Guid::New().Hex().substr(0, 8));
}

}  // namespace

// A confirmed reset counts as a change even when the draft equals the saved profile. Otherwise the
// two are compared by their serialised text.
bool InterfaceStyles::Dirty() const {
    if (resetConfirmed_) {
        return true;
    }
    const auto entry = HostJson::For<InterfaceProfile>();
    return entry.ToText(draft_) != entry.ToText(saved_);
}

std::string InterfaceStyles::CatalogueBytes() const {
    // Only the file is capped, at 5,000 entries and 4 MiB: the elements that carry stored
    // values must be in it (the profile is checked against it when read), then as many of
    // the others as fit, in order. The entries keep their catalogue order.
    const auto entry = HostJson::For<UiDescriptor>();
    const auto kept = KeptIds();
    struct Text {
        std::string json;
        bool carrier = false;
        bool chosen = false;
    };
    std::vector<Text> texts;
    texts.reserve(catalogue_.size());
    // Tracks the exact output size: two entries of 100 and 50 bytes give 2 + 100 + 1 + 50 = 153,
    // the 1 being the comma.
    size_t bytes = 2;  // the brackets
    size_t count = 0;
    const auto take = [&](Text& t) {
        t.chosen = true;
        bytes += t.json.size() + (count > 0 ? 1 : 0);
        ++count;
    };
    catalogue_.ForEach([&](const UiDescriptor& d) {
        ValidateDescriptor(d);
        Text t{entry.ToText(d)};
        std::string_view id = d.Id();
        // A dynamic target is looked up among the kept ids without its prefix, while its entry is
        // written with the full id.
        if (id.starts_with(UiProfileRules::kDynamicTargetPrefix)) {
            id.remove_prefix(UiProfileRules::kDynamicTargetPrefix.size());
        }
        t.carrier = kept.find(id) != kept.end();
        texts.push_back(std::move(t));
    });
    // Carriers go first, before the limits are looked at. If they alone exceed a limit the save is
    // refused, since dropping one would leave stored values without their element.
    for (Text& t : texts) {
        if (t.carrier) {
            take(t);
        }
    }
    if (count > kCatalogueLimit) {
        throw InvalidDataError("Слишком большой каталог.");
    }
    if (bytes > kFileLimit) {
        throw InvalidDataError("Каталог превышает 4 МиБ; запись не выполнена.");
    }
    for (Text& t : texts) {
        // An entry that does not fit is skipped rather than ending the loop, so a shorter one
        // further on may still get in.
        if (!t.chosen && count < kCatalogueLimit && bytes + t.json.size() + 1 <= kFileLimit) {
            take(t);
        }
    }
    std::string out;
    out.reserve(bytes);
    out.push_back('[');
    for (const Text& t : texts) {
        if (t.chosen) {
            // A size above 1 means an entry already follows the opening bracket, so a comma is
            // due.
            if (out.size() > 1) {
                out.push_back(',');
            }
            out += t.json;
        }
    }
    out.push_back(']');
    return out;
}

// A profile folder that does not exist yet gives an empty list, not an error. Directories and
// other non-regular entries with a matching name are left out.
std::vector<std::string> InterfaceStyles::RejectedCopies() const {
    std::vector<std::string> copies;
    UniqueFd dir;
    try {
        dir = SafeFiles::OpenFolder(SafeFiles::Parent(path_));
    } catch (const FileMissingError&) {
        return copies;
    }
    const std::string prefix = SafeFiles::Name(path_) + kRejectedMark;
    for (const std::string& name : SafeFiles::List(dir.Get(), path_)) {
        struct stat st {};
        if (name.starts_with(prefix) && SafeFiles::StatAt(dir.Get(), name, st) &&
            S_ISREG(st.st_mode)) {
            copies.push_back(SafeFiles::Join(SafeFiles::Parent(path_), name));
        }
    }
    // The names differ only after the mark, where the UTC time comes first, so sorting puts the
    // oldest copy first. The pruning in Save relies on that.
    std::sort(copies.begin(), copies.end());
    return copies;
}

// Writes in a fixed order: a copy of a damaged profile, the catalogue, the profile, and last the
// previous profile as the last valid one. The catalogue precedes the profile because the profile
// is checked against it when read. The members describing the saved state change only after the
// profile is written, so a failure before that leaves the draft unsaved.
void InterfaceStyles::Save() {
    // 1–3: nothing is touched until the draft, its size and the reset confirmation pass.
    Validate(draft_, true);
    const std::string profileBytes =
        HostJson::For<InterfaceProfile>(kProfileOptions).ToText(draft_);
    if (profileBytes.size() > kFileLimit) {
        throw InvalidDataError("Профиль превышает 4 МиБ.");
    }
    // A profile that failed to load is replaced only after the user has confirmed the reset.
    if (loadError_ && !resetConfirmed_) {
        throw InvalidDataError(
            "Повреждённый профиль сохранён. Для замены подтвердите сброс всего оформления или "
            "восстановление.");
    }

    // 4: the lock is held to the end of the save and closed on every path.
    const std::string folder = SafeFiles::Parent(path_);
    Paths::NoLinks(folder);
    UniqueFd dir = SafeFiles::CreateFolders(folder, 0700);
    Paths::NoLinks(path_);
    Paths::NoLinks(LockPath());
    const FileLock lock =
        FileLock::Take(dir.Get(), SafeFiles::Name(LockPath()), LockPath(), O_RDWR, 0600, false);

    // 5–6
    VerifyFile(path_, fingerprints_.Profile);
    VerifyFile(CataloguePath(), fingerprints_.Catalogue);
    VerifyFile(LastValidPath(), fingerprints_.LastValid);
    const std::string catalogueBytes = CatalogueBytes();
    // Held in memory for rollBack. Empty means there was no catalogue before, and undoing then
    // deletes the new one.
    std::optional<std::string> earlierCatalogue;
    if (fingerprints_.Catalogue) {
        earlierCatalogue = ReadProfileBytes(CataloguePath());
    }
    std::optional<std::string> earlierProfile;
    // A damaged profile is not read here, so it can never replace the last valid copy further
    // down.
    if (!loadError_ && fingerprints_.Profile) {
        earlierProfile = ReadProfileBytes(path_);
    }

    // 7–8
    std::optional<std::string> rejected;
    bool catalogueWritten = false;
    // Undoes the steps that were completed, catalogue first. Each file is hashed before it is
    // touched, so one that something else has altered since is left alone and reported. The
    // profile needs no undoing here, as its write is the last step of the try block.
    const auto rollBack = [&] {
        if (catalogueWritten) {
            if (FileHash(CataloguePath()) != Fingerprint(catalogueBytes)) {
                throw IoError("Каталог изменился во время сохранения: " + CataloguePath());
            }
            if (earlierCatalogue) {
                Paths::Atomic(CataloguePath(), *earlierCatalogue, kFileLimit);
            } else {
                RemoveFile(dir.Get(), CataloguePath());
            }
        }
        if (rejected) {
            if (FileHash(*rejected) != fingerprints_.Profile) {
                throw IoError("Копия повреждённого профиля изменилась: " + *rejected);
            }
            RemoveFile(dir.Get(), *rejected);
        }
    };
    try {
        if (loadError_ && fingerprints_.Profile) {
            const std::string copy = RejectedName(path_);
            CopyToNew(dir.Get(), path_, copy);
            // Recorded before the hash check, so a copy that does not match still reaches
            // rollBack. That refuses to delete it, and the save ends with the error saying files
            // were left for recovery.
            rejected = copy;
            if (FileHash(copy) != fingerprints_.Profile) {
                throw IoError("Копия повреждённого профиля не совпадает с ним: " + copy);
            }
        }
        Paths::Atomic(CataloguePath(), catalogueBytes, kFileLimit);
        // Set only after the write has returned, so rollBack does not try to undo a catalogue
        // write that failed.
        catalogueWritten = true;
        Paths::Atomic(path_, profileBytes, kFileLimit);
    } catch (const PublicationException& e) {
        // The replacement may have happened: nothing is undone.
        if (e.State() == PublicationState::Uncertain) {
            throw;
        }
        // The original error is captured before rolling back, so that a second failure can carry
        // it along as its cause.
        const std::exception_ptr first = std::current_exception();
        try {
            rollBack();
        } catch (const std::exception& failure) {
            throw IoError("Сохранение отклонено; служебные файлы оставлены для восстановления: " +
                              std::string(failure.what()),
                          first);
        }
        throw;
    } catch (...) {
        // Errors without a publication state, such as a mismatched copy, are rolled back in the
        // same way.
        const std::exception_ptr first = std::current_exception();
        try {
            rollBack();
        } catch (const std::exception& failure) {
            throw IoError("Сохранение отклонено; служебные файлы оставлены для восстановления: " +
                              std::string(failure.what()),
                          first);
        }
        throw;
    }

    // 9
    fingerprints_.Catalogue = Fingerprint(catalogueBytes);
    ++contextEpoch_;
    saved_ = Clone(draft_);
    fingerprints_.Profile = Fingerprint(profileBytes);
    loadError_.reset();
    resetConfirmed_ = false;
    recoveryWarning_.reset();

    // 10: the late steps warn instead of failing the save.
    if (earlierProfile) {
        try {
            Paths::Atomic(LastValidPath(), *earlierProfile, kFileLimit);
            fingerprints_.LastValid = Fingerprint(*earlierProfile);
        } catch (const std::exception& e) {
            recoveryWarning_ =
                "Текущий профиль сохранён, предыдущую версию сохранить не удалось: " +
                std::string(e.what());
            // Whatever the failed write left is what this system last wrote.
            try {
                // If even this read fails, the earlier fingerprint stays.
                fingerprints_.LastValid = FileHash(LastValidPath());
            } catch (const std::exception&) {
            }
        }
    }
    if (rejected) {
        // Only the last few copies of damaged profiles are kept.
        try {
            const std::vector<std::string> copies = RejectedCopies();
            // The limit is added to i rather than subtracted from the size, which would wrap
            // around when there are fewer copies than the limit. If three were kept and five
            // found, i = 0 and 1 are removed, the two oldest.
            for (size_t i = 0; i + kRejectedKept < copies.size(); ++i) {
                RemoveFile(dir.Get(), copies[i]);
            }
        } catch (const std::exception&) {
        }
    }

    // 11
    try {
        EndPicker("saved");
        ContextChanged.Raise();
    } catch (const std::exception& e) {
        // Both files are already on disk here, so an error from a handler becomes a warning and
        // not a failed save.
        const std::string note =
            "Профиль сохранён; обновление окна не завершено: " + std::string(e.what());
        // An earlier warning about the last valid copy is kept, and this one goes on a new line
        // below it.
        recoveryWarning_ = recoveryWarning_ ? *recoveryWarning_ + "\n" + note : note;
    }
}

}  // namespace daduz
