#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "codes/HonestFile.h"
#include "codes/HonestProduct.h"
#include "data/DaduzSourcesFile.h"

namespace daduz {

class HonestCodeStore;

// What the data panel shows of the marking-code store, read at once: a read of a large
// store costs about a second, so it is made on a worker and the panel keeps the result
// until the store's files change.
struct CodeStoreView {
    // False while nothing was read, and after a read that failed: the panel then shows
    // what an unreadable store gives (no files, 0 codes, "—").
    bool Readable = false;
    std::vector<HonestFile> Files;
    // Loaded file id → (free, total) codes.
    std::map<std::string, std::pair<int64_t, int64_t>> Counts;
    // The codes that more than one file brought, by the ids of the files that brought them
    // (in store order) → (free, total): counted on the worker that reads the store, so that
    // the card's count over any set of files is a sum, not a walk over every code.
    std::map<std::vector<std::string>, std::pair<int64_t, int64_t>> Overlaps;
    // Loaded file id → (GTIN, free, total) per GTIN of the file.
    std::map<std::string, std::vector<std::tuple<std::string, int32_t, int32_t>>> GtinCounts;
    std::vector<HonestProduct> Products;
    // GTIN → the first free code of its product. A real marking code: it is shown on the
    // screen and goes nowhere else (no trace, log or report).
    std::map<std::string, std::string> FirstFree;
    // GTIN → "dataMatrix" or "gs1DataMatrix".
    std::map<std::string, std::string> MatrixKinds;
    // What the store's files looked like when read (StampOf).
    std::string Stamp;

    // Never fails: a store that cannot be read gives a view that is not Readable.
    static CodeStoreView Load(const HonestCodeStore& store);
    // Length, change time and inode of the store and of its legacy file list, without
    // reading them: a different stamp means the view is stale.
    static std::string StampOf(const HonestCodeStore& store);

    // The loaded files as the label sources file matches them.
    std::vector<DaduzCodeFile> SourceFiles() const;
    // The label's files among them, in store order.
    std::vector<HonestFile> FilesOf(const std::vector<DaduzCodeFile>& chosen) const;
    // (free, total) over the distinct codes of these files: a code that came in with two
    // files counts once.
    std::pair<int64_t, int64_t> Distinct(const std::vector<HonestFile>& files) const;
};

}  // namespace daduz
