// daduz-codes read-picture <png|jpg>       the texts of the DataMatrix symbols, one a line
// daduz-codes read-pdf <file>              the texts of every page, then the page map
// daduz-codes refresh --file ID <source>   reload a loaded code file from its source
// daduz-codes pool station <machine> [--renew] | fallback | status | digest <salt> <text>
//
// Texts read from a file are shown with control characters as "\xNN" (GS is "\x1d"). The
// store's own contents still come out as keys and counts only.
#include "CodeReadingCommands.h"

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "codes/HonestPdfCodes.h"
#include "core/base/FileBytes.h"
#include "core/storage/Paths.h"
#include "core/base/ImageHeader.h"

using namespace daduz;

namespace {

void Out(const std::string& line) {
    std::printf("%s\n", line.c_str());
}

std::string Shown(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Absolute(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

std::string PageList(const std::vector<int32_t>& pages) {
    std::string out;
    for (int32_t page : pages) {
        out += (out.empty() ? "" : ", ") + std::to_string(page);
    }
    return out;
}

}  // namespace

int CodeReadingCommand(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    if (command == "read-picture" && args.size() == 1) {
        const Paths::Selection file = Paths::Selection::Make(Absolute(args[0]), false);
        // A picture file longer than this is cut and then fails to decode as a whole.
        const std::string bytes = FileBytes::ReadAll(file.Path, 67'108'864);
        HonestPdfCodes::Picture picture;
        try {
            picture = HonestPdfCodes::ReadPicture(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        } catch (const InvalidDataError&) {
            // The reader names a PDF's page; here the user named a picture file.
            const bool picture = ImageHeader::Read(std::span<const uint8_t>(
                                     reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
                                     .has_value();
            throw InvalidDataError(std::string(picture ? "Картинка не прочитана: " : "Картинка не прочитана (нужен PNG или JPEG): ") +
                                   file.Path);
        }
        for (const std::string& text : picture.Texts) {
            Out(Shown(text));
        }
        if (picture.Blank) {
            Out("пустая страница");
        }
        return 0;
    }
    if (command == "read-pdf" && args.size() == 1) {
        const HonestPdfCodes::Contents contents =
            HonestPdfCodes::Read(Paths::Selection::Make(Absolute(args[0]), false)).get();
        for (const std::string& line : contents.Lines) {
            Out(Shown(line));
        }
        Out("страниц: " + std::to_string(contents.PageCount));
        for (const auto& [key, pages] : contents.Pages) {
            Out(key + ": " + PageList(pages));
        }
        return 0;
    }
    if (command == "refresh" && args.size() == 3 && args[0] == "--file") {
        const HonestCodeStore store;
        const HonestFiles::Refreshed result =
            HonestFiles::RefreshFrom(args[1], Absolute(args[2]), store);
        Out("обновлено: принято " + std::to_string(result.Accepted) + ", удалено " +
            std::to_string(result.Removed) + ", оставлено " + std::to_string(result.Kept));
        return 0;
    }
    if (command == "pool" && !args.empty()) {
        const HonestCodeStore store;
        const std::string& operation = args[0];
        if (operation == "station" && (args.size() == 2 || (args.size() == 3 && args[2] == "--renew"))) {
            Out(store.PoolStation(args[1], args.size() == 3));
            return 0;
        }
        if (operation == "fallback" && args.size() == 1) {
            store.PoolLocalFallback();
            Out(store.Pooled() ? "пул включён" : "пул выключен");
            return 0;
        }
        if (operation == "status" && args.size() == 1) {
            const auto pool = store.PoolSnapshot();
            if (!pool) {
                Out("пула нет");
                return 0;
            }
            Out(store.Pooled() ? "пул включён" : "пул выключен");
            for (const char* list : {"pending", "unsent"}) {
                const JsonValue* items = pool->Find(list);
                Out(std::string(list) + ": " +
                    std::to_string(items != nullptr && items->IsArray() ? items->Size() : 0));
            }
            Out("к выгрузке: " + std::to_string(store.PoolEntries(false).size()));
            return 0;
        }
        if (operation == "digest" && args.size() == 3) {
            Out(HonestCodeStore::PoolDigest(args[1], args[2]));
            return 0;
        }
    }
    return -1;
}
