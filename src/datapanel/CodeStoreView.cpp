#include "datapanel/CodeStoreView.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "core/base/Errors.h"

namespace daduz {

namespace {

std::string StatText(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "-";
    return std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ino);
}

}  // namespace

CodeStoreView CodeStoreView::Load(const HonestCodeStore& store) {
    CodeStoreView view;
    // Taken first: a write during the read makes the next look read again.
    view.Stamp = StampOf(store);
    try {
        // Codes no file lists (loaded by earlier versions) stand as the pseudo file first.
        view.Files = HonestFiles::WithEarlier(store);
        for (const HonestFile& file : view.Files) {
            int64_t free = 0, total = 0;
            auto counts = HonestFiles::Counts(file, store, &view.FreeFlags[file.Id]);
            for (const auto& [gtin, freeCodes, all] : counts) {
                free += freeCodes;
                total += all;
            }
            view.Counts[file.Id] = {free, total};
            view.GtinCounts[file.Id] = std::move(counts);
        }
        view.Products = store.Products();
        for (const HonestProduct& product : view.Products) {
            if (view.MatrixKinds.contains(product.Gtin))
                continue;
            view.MatrixKinds[product.Gtin] = store.MatrixKind(product.Gtin);
            try {
                const std::vector<std::string> first = store.Peek(product.Gtin, 1);
                if (!first.empty())
                    view.FirstFree[product.Gtin] = first.front();
            } catch (const InvalidDataError&) {
                // No free code of this product: the row shows "—".
            }
        }
        view.Readable = true;
    } catch (const PraloError&) {
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const JsonFormatError&) {
        // Bytes that are no store at all.
    }
    if (!view.Readable) {
        const std::string stamp = view.Stamp;
        view = CodeStoreView{};
        view.Stamp = stamp;
    }
    return view;
}

std::pair<int64_t, int64_t> CodeStoreView::Distinct(const std::vector<HonestFile>& files) const {
    // One file lists each of its codes once.
    if (files.size() == 1) {
        const auto one = Counts.find(files.front().Id);
        return one != Counts.end() ? one->second : std::pair<int64_t, int64_t>{0, 0};
    }
    std::vector<std::string> ids;
    for (const HonestFile& file : files)
        ids.push_back(file.Id);
    std::lock_guard<std::mutex> hold(distinct_->Lock);
    if (const auto kept = distinct_->Counts.find(ids); kept != distinct_->Counts.end())
        return kept->second;
    int64_t free = 0, total = 0;
    std::map<std::string_view, std::unordered_set<std::string_view>> seen;
    for (const HonestFile& file : files) {
        const auto flags = FreeFlags.find(file.Id);
        for (const auto& [gtin, keys] : file.Keys) {
            const std::vector<bool>* each = nullptr;
            if (flags != FreeFlags.end())
                if (const auto f = flags->second.find(gtin); f != flags->second.end())
                    each = &f->second;
            auto& known = seen[gtin];
            for (size_t i = 0; i < keys.size(); ++i) {
                if (!known.insert(keys[i]).second)
                    continue;
                ++total;
                free += each && i < each->size() && (*each)[i] ? 1 : 0;
            }
        }
    }
    distinct_->Counts.emplace(std::move(ids), std::pair{free, total});
    return {free, total};
}

std::string CodeStoreView::StampOf(const HonestCodeStore& store) {
    return StatText(store.Path()) + "|" + StatText(store.LegacyFilesPath());
}

std::vector<DaduzCodeFile> CodeStoreView::SourceFiles() const {
    std::vector<DaduzCodeFile> out;
    for (const HonestFile& file : Files) {
        DaduzCodeFile entry{file.Id, {}};
        for (const auto& [gtin, keys] : file.Keys)
            entry.Gtins.insert(gtin);
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<HonestFile> CodeStoreView::FilesOf(const std::vector<DaduzCodeFile>& chosen) const {
    std::vector<HonestFile> out;
    for (const HonestFile& file : Files)
        if (std::any_of(chosen.begin(), chosen.end(),
                        [&](const DaduzCodeFile& c) { return c.Id == file.Id; }))
            out.push_back(file);
    return out;
}

}  // namespace daduz
