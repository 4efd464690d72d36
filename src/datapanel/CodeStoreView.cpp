/*
 * Reads the code store once into a plain value that can be queried without going back to it. Load
 * takes the stamp, then the files with their counts and per-code free flags, then the codes shared
 * between files, and last the products. The flags live only as long as the load: Overlapping
 * condenses them into figures per set of files, which Distinct later uses to correct a plain sum
 * of file counts. SourceFiles and FilesOf translate between the view's files and a label's
 * entries, matching by id.
 */
#include "datapanel/CodeStoreView.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "core/base/Errors.h"

namespace daduz {

namespace {

// A file of 120 bytes gives, for example, "120/5.7/9": size, seconds and nanoseconds of the
// modification time, inode. A path that cannot be looked up gives "-", so a file that appears or
// vanishes changes the stamp too. A link is described itself, not its target.
std::string StatText(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "-";
    return std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ino);
}

// The codes more than one file brought, by those files' ids; each code free as the first
// file that brought it has it. The keys are looked at in place (the files outlive the call).
std::map<std::vector<std::string>, std::pair<int64_t, int64_t>> Overlapping(
    const std::vector<HonestFile>& files,
    const std::map<std::string, std::map<std::string, std::vector<bool>>>& flags) {
    std::map<std::vector<std::string>, std::pair<int64_t, int64_t>> out;
    if (files.size() < 2)
        return out;
    // The first file is kept inline, so a code that came with one file needs no allocation for
    // More. Files are walked by index, so More is in ascending order.
    struct Holders {
        uint32_t First = 0;
        bool Free = false;
        std::vector<uint32_t> More;  // the other files, most codes have none
    };
    std::unordered_map<std::string_view, std::unordered_map<std::string_view, Holders>> byCode;
    for (uint32_t n = 0; n < files.size(); ++n) {
        const HonestFile& file = files[n];
        const auto fileFlags = flags.find(file.Id);
        for (const auto& [gtin, keys] : file.Keys) {
            // Stays null when the file or this GTIN has no flags; its codes then count as not
            // free.
            const std::vector<bool>* each = nullptr;
            if (fileFlags != flags.end())
                if (const auto f = fileFlags->second.find(gtin); f != fileFlags->second.end())
                    each = &f->second;
            auto& codes = byCode[gtin];
            // A key and its flag share the same index, so the order of keys must match the order
            // in which the flags were filled.
            for (size_t i = 0; i < keys.size(); ++i) {
                auto [at, added] = codes.try_emplace(keys[i]);
                Holders& holders = at->second;
                if (added) {
                    holders.First = n;
                    holders.Free = each && i < each->size() && (*each)[i];
                } else if (holders.First != n && (holders.More.empty() || holders.More.back() != n)) {
                    // A key repeated within one file adds that file once: n only grows, so
                    // comparing with the last entry is enough.
                    holders.More.push_back(n);
                }
            }
        }
    }
    for (const auto& [gtin, codes] : byCode) {
        for (const auto& [key, holders] : codes) {
            if (holders.More.empty())
                continue;
            // First and then More is store order, so one set of files gives one key: codes shared
            // by files A and C all add up under {A, C}, apart from those shared by A, B and C.
            std::vector<std::string> ids{files[holders.First].Id};
            for (const uint32_t n : holders.More)
                ids.push_back(files[n].Id);
            auto& counts = out[std::move(ids)];
            counts.first += holders.Free ? 1 : 0;
            ++counts.second;
        }
    }
    return out;
}

}  // namespace

CodeStoreView CodeStoreView::Load(const HonestCodeStore& store) {
    CodeStoreView view;
    // Taken first: a write during the read makes the next look read again.
    view.Stamp = StampOf(store);
    try {
        // Codes no file lists (loaded by earlier versions) stand as the pseudo file first.
        view.Files = HonestFiles::WithEarlier(store);
        std::map<std::string, std::map<std::string, std::vector<bool>>> flags;
        for (const HonestFile& file : view.Files) {
            int64_t free = 0, total = 0;
            // Besides the counts this fills the file's flags, which Overlapping needs after the
            // loop.
            auto counts = HonestFiles::Counts(file, store, &flags[file.Id]);
            for (const auto& [gtin, freeCodes, all] : counts) {
                free += freeCodes;
                total += all;
            }
            view.Counts[file.Id] = {free, total};
            view.GtinCounts[file.Id] = std::move(counts);
        }
        view.Overlaps = Overlapping(view.Files, flags);
        view.Products = store.Products();
        for (const HonestProduct& product : view.Products) {
            // Several products may share a GTIN: the first one settles it. MatrixKinds serves as
            // the list of those done, so it is set before Peek, which may throw.
            if (view.MatrixKinds.contains(product.Gtin))
                continue;
            view.MatrixKinds[product.Gtin] = store.MatrixKind(product.Gtin);
            // Caught here, the error costs one product its sample; in the outer handlers it would
            // discard the whole view.
            try {
                const std::vector<std::string> first = store.Peek(product.Gtin, 1);
                if (!first.empty())
                    view.FirstFree[product.Gtin] = first.front();
            } catch (const InvalidDataError&) {
                // No free code of this product: the row shows "—".
            }
        }
        // Set last, so a caught failure at any earlier step leaves it false and the half-filled
        // view is dropped below.
        view.Readable = true;
    } catch (const PraloError&) {
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const JsonFormatError&) {
        // Bytes that are no store at all.
    }
    if (!view.Readable) {
        // Copied out before the reset clears it: a view of a failed read keeps its stamp and can
        // still be compared with the store's files.
        const std::string stamp = view.Stamp;
        view = CodeStoreView{};
        view.Stamp = stamp;
    }
    return view;
}

std::pair<int64_t, int64_t> CodeStoreView::Distinct(const std::vector<HonestFile>& files) const {
    int64_t free = 0, total = 0;
    std::set<std::string_view> chosen;
    for (const HonestFile& file : files) {
        // A file passed twice counts once. The set holds views into files, which stays in place
        // during the call.
        if (!chosen.insert(file.Id).second)
            continue;
        if (const auto one = Counts.find(file.Id); one != Counts.end()) {
            free += one->second.first;
            total += one->second.second;
        }
    }
    // A code that k of the chosen files brought was counted k times.
    for (const auto& [ids, counts] : Overlaps) {
        const auto k = static_cast<int64_t>(std::count_if(
            ids.begin(), ids.end(), [&](const std::string& id) { return chosen.contains(id); }));
        // Files of 10 and 8 codes that share 2 give 18 - (2 - 1) × 2 = 16. With three chosen files
        // holding the same code it was counted three times, so two are taken off.
        if (k > 1) {
            free -= (k - 1) * counts.first;
            total -= (k - 1) * counts.second;
        }
    }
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
    // The outer walk is over the view's own files, so the result has their order, a repeated entry
    // in chosen adds nothing, and an id the view lacks is ignored.
    for (const HonestFile& file : Files)
        if (std::any_of(chosen.begin(), chosen.end(),
                        [&](const DaduzCodeFile& c) { return c.Id == file.Id; }))
            out.push_back(file);
    return out;
}

}  // namespace daduz
