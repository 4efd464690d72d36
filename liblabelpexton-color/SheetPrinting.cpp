#include "SheetPrinting.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>

#include "PdfFacts.h"

namespace labelpexton {

namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// The whole regular file; a link, a FIFO, a folder or a file past the limit gives none.
// O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > limit) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65'536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        if (bytes.size() + static_cast<size_t>(n) > limit) {
            return std::nullopt;  // grew while being read
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    return bytes;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

// A copy at `path`, written beside it under a temporary name and renamed over it, so a
// reader never sees half a file and a failure leaves what was there.
bool SaveCopy(const std::string& path, const std::string& bytes) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string temp = folder + ".labelpexton-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        return false;
    }
    const bool written = ::fchmod(fd.Get(), 0644) == 0 && WriteAll(fd.Get(), bytes) &&
                         ::fsync(fd.Get()) == 0 && ::close(fd.Release()) == 0;
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string MmText(int hundredths) {
    std::string text = std::to_string(hundredths / 100);
    const int rest = hundredths % 100;
    if (rest != 0) {
        text += "." + std::to_string(rest / 10);
        if (rest % 10 != 0) {
            text += std::to_string(rest % 10);
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> SheetPrinting::Find(
    const std::vector<CupsSession::Destination>& printers, const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    const CupsSession::Destination* described = nullptr;
    int descriptions = 0;
    for (const auto& p : printers) {
        if (p.Info == name) {
            described = &p;
            ++descriptions;
        }
    }
    if (descriptions == 1) {
        return described->Queue;
    }
    for (const auto& p : printers) {
        if (p.Queue == name) {
            return p.Queue;
        }
    }
    return std::nullopt;
}

bool SheetPrinting::SheetPaper(const std::string& media) {
    static const char* const kPapers[] = {
        "iso_a3_297x420mm", "iso_a4_210x297mm", "iso_a5_148x210mm", "iso_b5_176x250mm",
        "jis_b5_182x257mm", "na_letter_8.5x11in", "na_legal_8.5x14in"};
    for (const char* paper : kPapers) {
        if (media == paper) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> SheetPrinting::Media(double widthPt, double heightPt) {
    // Hundredths of a millimetre, the unit of PWG 5101.1 sizes. PDF readers take boxes of
    // 1e307 pt: such a side, or one that rounds to nothing, has no media to ask for.
    const auto hundredths = [](double pt) -> std::optional<int> {
        const double v = std::round(pt * 2540.0 / 72.0);
        if (!(v >= 1 && v <= std::numeric_limits<int>::max())) {
            return std::nullopt;
        }
        return static_cast<int>(v);
    };
    const std::optional<int> w = hundredths(widthPt), h = hundredths(heightPt);
    if (!w || !h) {
        return std::nullopt;
    }
    if (pwg_media_t* m = pwgMediaForSize(*w, *h)) {
        const std::string name = m->pwg ? m->pwg : "";
        if (!name.empty() && name.compare(0, 7, "custom_") != 0) {
            return name;
        }
    }
    // A sheet across its paper (A4 landscape) is that paper, turned by the scheduler; label
    // sizes that match a paper turned (105 × 74, A7 across) stay sizes of their own.
    if (pwg_media_t* m = pwgMediaForSize(*h, *w)) {
        const std::string name = m->pwg ? m->pwg : "";
        if (*w > *h && SheetPaper(name)) {
            return name;
        }
    }
    const std::string size = MmText(*w) + "x" + MmText(*h) + "mm";
    return "custom_" + size + "_" + size;
}

bool SheetPrinting::PrintSilent(const std::string& pdfPath, const std::string& printer,
                                const std::string& fallbackPrinter, const std::string& jobTitle,
                                const std::string& saveToPath) {
    const std::optional<std::string> bytes = ReadRegularFile(pdfPath, kMaxPdfBytes);
    if (!bytes) {
        return false;
    }
    const std::optional<PdfFacts> facts = PdfFacts::Read(*bytes);
    if (!facts) {
        return false;
    }
    CupsSession session;
    const auto printers = session.Destinations();
    if (!printers) {
        return false;
    }
    std::optional<std::string> queue = Find(*printers, printer);
    if (!queue) {
        queue = Find(*printers, fallbackPrinter);
    }
    if (!queue) {
        return false;
    }
    if (!saveToPath.empty()) {
        return SaveCopy(saveToPath, *bytes);
    }
    const std::optional<std::string> media = Media(facts->WidthPt, facts->HeightPt);
    if (!media) {
        return false;
    }
    return session.PrintPdf(*queue, jobTitle, *media, *bytes, SheetPaper(*media));
}

std::string SheetPrinting::DefaultPrinterName() {
    CupsSession session;
    const auto printers = session.Destinations();
    if (!printers) {
        return {};
    }
    for (const auto& p : *printers) {
        if (p.IsDefault) {
            return p.Info.empty() ? p.Queue : p.Info;
        }
    }
    return {};
}

}  // namespace labelpexton
