#include "app/support/FeedbackForm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/support/SupportDelivery.h"
#include "app/support/SupportText.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/storage/Paths.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

// 100-ns units from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return out;
}

bool AllowedEnding(const std::string& name) {
    const std::string ending = LowerAscii(std::filesystem::path(name).extension().string());
    for (const char* allowed : FeedbackForm::kEndings) {
        if (ending == allowed) {
            return true;
        }
    }
    return false;
}

// The rules for files the user chose, as for writing: nothing from the program's own
// private folders leaves the computer.
std::string Checked(const std::string& path) { return Paths::ValidateSelected(path, true); }

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

[[noreturn]] void Unreadable(const std::string& path, int error) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string text = "Не удалось прочитать файл «" + name + "»: " + SystemErrors::Text(error);
    if (error == EACCES || error == EPERM) {
        throw AccessError(text);
    }
    throw IoError(text);
}

void Part(std::string& out, const std::string& boundary, std::string_view name,
          std::string_view value) {
    out += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n";
    out += value;
    out += "\r\n";
}

}  // namespace

std::string FeedbackForm::TooLongText() {
    return "Текст длиннее " + std::to_string(kMaxTextUnits) + " символов. Сократите его.";
}

std::optional<std::string> FeedbackForm::Check(std::string_view text) {
    const std::string trimmed = SupportText::Trim(text);
    if (trimmed.empty()) {
        return kEmptyText;
    }
    if (SupportText::Length(trimmed) > kMaxTextUnits) {
        return TooLongText();
    }
    return std::nullopt;
}

std::optional<std::string> FeedbackForm::Attach(Attachments& list, const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return kAttachments;
    }
    std::string real;
    try {
        real = Checked(path);
    } catch (const PraloError&) {
        return kAttachments;
    }
    const std::string name = std::filesystem::path(real).filename().string();
    if (!AllowedEnding(name)) {
        return kAttachments;
    }
    int64_t total = st.st_size;
    for (const Attachment& a : list) {
        total += a.Size;
    }
    if (total > kMaxBytes || list.size() >= kMaxFiles) {
        return kAttachments;
    }
    for (const Attachment& a : list) {
        if (a.Path == real) {
            return std::nullopt;
        }
    }
    list.push_back({real, name, int64_t(st.st_size)});
    return std::nullopt;
}

std::string FeedbackForm::ReadLimited(const std::string& path, int64_t budget) {
    Fd file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) {
        Unreadable(path, errno);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        Unreadable(path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw IoError("Не удалось прочитать файл «" + std::filesystem::path(path).filename().string() +
                      "»: это не обычный файл");
    }
    if (st.st_size > budget) {
        throw TooLarge();
    }
    std::string bytes;
    bytes.reserve(size_t(st.st_size));
    char chunk[kChunk];
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Unreadable(path, errno);
        }
        if (n == 0) {
            return bytes;
        }
        if (int64_t(bytes.size()) + n > budget) {
            throw TooLarge();
        }
        bytes.append(chunk, size_t(n));
    }
}

std::string FeedbackForm::HeaderName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        switch (c) {
            case '"': out += "%22"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            default: out += c;
        }
    }
    return out;
}

std::string FeedbackForm::NewBoundary() { return kBoundaryPrefix + Guid::New().Hex(); }

std::string FeedbackForm::Body(const std::string& id, std::string_view kind, std::string_view text,
                               const Attachments& attachments, const std::string& boundary) {
    std::string out;
    Part(out, boundary, "id", id);
    Part(out, boundary, "kind", kind);
    Part(out, boundary, "text", SupportText::Trim(text));
    Part(out, boundary, "version", SupportDelivery::Version());
    Part(out, boundary, "platform", SupportDelivery::kPlatform);
    Part(out, boundary, "consent", "true");
    int64_t budget = kMaxBytes;
    for (const Attachment& a : attachments) {
        const std::string bytes = ReadLimited(Checked(a.Path), budget);
        budget -= int64_t(bytes.size());
        out += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\n";
        out += "Content-Disposition: form-data; name=\"file\"; filename=\"" + HeaderName(a.Name) +
               "\"\r\n\r\n";
        out += bytes;
        out += "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

Task<std::optional<std::string>> FeedbackForm::Send(FlowContext flow, std::string kind,
                                                    std::string text, Attachments attachments,
                                                    const std::string* base,
                                                    const SupportClient* client) {
    if (auto message = Check(text)) {
        co_return message;
    }
    const std::string address = SupportDelivery::Address(SupportDelivery::BaseOr(base), kPath);
    if (address.empty()) {
        co_return kNotSent;
    }
    const std::string trimmed = SupportText::Trim(text);
    std::vector<std::string> parts = {kind, trimmed};
    for (const Attachment& a : attachments) {
        struct stat st {};
        const bool there = ::stat(a.Path.c_str(), &st) == 0;
        parts.push_back(a.Path);
        parts.push_back(there ? std::to_string(st.st_size) : "-");
        parts.push_back(there ? std::to_string(kUnixEpochTicks + int64_t(st.st_mtim.tv_sec) * 10'000'000 +
                                               st.st_mtim.tv_nsec / 100)
                              : "-");
    }
    const std::string fingerprint = SupportDelivery::Key(parts);
    const std::string id = SupportDelivery::IdFor(SupportDelivery::kFeedback, fingerprint);
    const SupportClient& http = client ? *client : SupportDelivery::FeedbackClient();
    // Made before the await: GCC 12 mishandles temporaries of an awaited expression.
    Task<SupportClient::Answer> request = Background([&, stop = flow.Stop()] {
        const std::string boundary = NewBoundary();
        const std::string body = Body(id, kind, trimmed, attachments, boundary);
        return http.Post(address,
                         {"Content-Type: multipart/form-data; boundary=" + boundary,
                          "X-Client: desktop"},
                         body, stop);
    });
    SupportClient::Answer answer;
    try {
        answer = co_await std::move(request);
    } catch (const TooLarge&) {
        co_return kAttachments;
    } catch (const PraloError&) {
        // An attachment that is no longer a file the user may send (a link or a private
        // folder now stands at its path).
        co_return kAttachments;
    } catch (const SupportRequestError&) {
        co_return kNotSent;
    } catch (const IoError&) {
        co_return kNotSent;
    }
    if (answer.Success()) {
        if (!SupportDelivery::Accepted(answer.Body, id)) {
            co_return kNotSent;
        }
        SupportDelivery::Delivered(SupportDelivery::kFeedback, fingerprint);
        co_return std::nullopt;
    }
    if (answer.Status == 413 ||
        (answer.Status == 400 && answer.Body.find("\"field\":\"file\"") != std::string::npos)) {
        co_return kAttachments;
    }
    co_return kNotSent;
}

std::string FeedbackForm::SupportReportSize(int64_t bytes) {
    if (bytes < 1'048'576) {
        return std::to_string(std::max<int64_t>(1, (bytes + 512) / 1024)) + " КБ";
    }
    const auto tenths = int64_t(std::nearbyint(double(bytes) / 104'857.6));
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += "," + std::to_string(tenths % 10);
    }
    return text + " МБ";
}

}  // namespace daduz
