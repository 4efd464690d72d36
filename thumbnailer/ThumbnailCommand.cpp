#include "thumbnailer/ThumbnailCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <optional>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "thumbnailer/DaduzPicture.h"
#include "thumbnailer/ThumbnailProvider.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

// The size a picture that a large one cannot draw is tried at, to tell why.
constexpr int32_t kSmallSide = 64;

constexpr const char* kUsageText = "использование: daduz-thumbnailer -s РАЗМЕР ФАЙЛ МИНИАТЮРА\n";

// Whole pixels, 1 to the program's longest side.
std::optional<int32_t> SizeArgument(const std::string& text) {
    int32_t size = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, size);
    if (text.empty() || ec != std::errc() || at != end || text[0] == '-' || size < 1 ||
        size > DaduzPicture::kSideCap) {
        return std::nullopt;
    }
    return size;
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int err) {
    throw IoError(what + ": " + path.string() + " (" + SystemErrors::Text(err) + ")");
}

}  // namespace

int ThumbnailCommand::Run(const std::vector<std::string>& args, std::ostream& err) {
    if (args.size() != 4 || args[0] != "-s") {
        err << kUsageText;
        return kUsage;
    }
    const std::optional<int32_t> size = SizeArgument(args[1]);
    if (!size) {
        err << "daduz-thumbnailer: размер миниатюры — целое число от 1 до "
            << DaduzPicture::kSideCap << ": " << args[1] << "\n" << kUsageText;
        return kUsage;
    }
    try {
        struct stat input {};
        if (::stat(args[2].c_str(), &input) != 0) {
            Fail("Не удалось прочитать файл", args[2], errno);
        }
        // Told as what they are, not as a label without a picture.
        if (!S_ISREG(input.st_mode)) {
            err << "daduz-thumbnailer: это не обычный файл: " << args[2] << "\n";
            return kNoThumbnail;
        }
        if (::access(args[2].c_str(), R_OK) != 0) {
            Fail("Не удалось прочитать файл", args[2], errno);
        }
        // The label itself named as its thumbnail (a slip of a script) would be lost.
        struct stat output {};
        if (::lstat(args[3].c_str(), &output) == 0 && output.st_dev == input.st_dev &&
            output.st_ino == input.st_ino) {
            err << "daduz-thumbnailer: миниатюра не может заменить сам файл: " << args[3] << "\n";
            return kNoThumbnail;
        }
        const std::optional<std::string> png = ThumbnailProvider::Png(args[2], *size, *size);
        if (!png) {
            // A picture there that this size would draw past the raster cap is told as such,
            // not as a label without one.
            if (*size > kSmallSide && ThumbnailProvider::Png(args[2], kSmallSide, kSmallSide)) {
                err << "daduz-thumbnailer: миниатюра " << *size << " точек больше "
                    << DaduzPicture::kPixelCap / 1'000'000
                    << " млн точек для этой этикетки, уменьшите размер: " << args[2] << "\n";
                return kNoThumbnail;
            }
            err << "daduz-thumbnailer: в файле нет картинки этикетки: " << args[2] << "\n";
            return kNoThumbnail;
        }
        Publish(args[3], *png);
        return kWritten;
    } catch (const std::bad_alloc&) {
        err << "daduz-thumbnailer: не хватило памяти: " << args[2] << "\n";
    } catch (const std::exception& e) {
        err << "daduz-thumbnailer: " << e.what() << "\n";
    }
    return kNoThumbnail;
}

void ThumbnailCommand::Publish(const std::filesystem::path& output, const std::string& bytes) {
    const std::filesystem::path folder =
        output.has_parent_path() ? output.parent_path() : std::filesystem::path(".");
    // Named as the program names its staging files, so a name as long as the folder allows
    // still has room for it, and a sweep knows it.
    const std::string staging = (folder / (".pralo-" + Guid::New().Hex() + ".tmp")).string();
    // The mode a plain create gives under the caller's umask.
    const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          0666);
    if (fd < 0) {
        Fail("Не удалось записать миниатюру", output, errno);
    }
    int failure = 0;
    for (size_t done = 0; failure == 0 && done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno != EINTR) {
            failure = errno;
        } else if (wrote > 0) {
            done += static_cast<size_t>(wrote);
        }
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    // A link or file at the output is replaced, never written through; a device, FIFO or
    // socket there is no thumbnail of ours and stays.
    struct stat there {};
    if (failure == 0 && ::lstat(output.c_str(), &there) == 0 && !S_ISREG(there.st_mode) &&
        !S_ISLNK(there.st_mode)) {
        ::unlink(staging.c_str());
        throw IoError("Не удалось записать миниатюру: " + output.string() + " (это не обычный файл)");
    }
    if (failure == 0 && ::rename(staging.c_str(), output.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(staging.c_str());
        Fail("Не удалось записать миниатюру", output, failure);
    }
}

}  // namespace daduz
