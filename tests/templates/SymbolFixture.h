/*
 * Supplies the symbol tests with helpers for files, exception messages and generated PDFs, and
 * with a fixture that holds a symbol library on disk. SymbolFolder makes a fresh temporary folder
 * before each test, runs tasks to their end on its own queue and deletes the folder afterwards.
 * SetUp only names the library root and does not create it, so a test starts without a library
 * until Lay or the code under test writes one. Ready-made input files are read from below
 * DADUZ_TEST_DATA.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/Sha256.h"
#include "core/base/Task.h"
#include "templates/SymbolRecords.h"
#include "templates/SymbolStore.h"

namespace daduz::testing {

namespace fs = std::filesystem;

// The message of what the call throws; "" when it returns.
inline std::string MessageOf(const std::function<void()>& f) {
    // Only std::exception and its descendants are turned into text; anything else thrown passes
    // through to the caller. An exception with an empty message would look like success.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A file that can't be opened reads as "", the same as an empty one. Binary mode keeps the bytes
// exact for hashing and comparing.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline void WriteText(const std::string& path, const std::string& bytes) {
    // An ofstream doesn't create folders, so the parents are made first.
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary that is closed at the end of this statement, so the bytes can be
    // read back as soon as the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Fixture(const std::string& relative) {
    return std::string(DADUZ_TEST_DATA) + "/" + relative;
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced. If `from` is absent the text comes back unchanged and
    // without a failure, so a mistyped pattern leaves a test working on undamaged input.
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

inline std::string Upper(std::string text) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which UTF-8 bytes can be where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

inline std::string HashOf(const std::string& bytes) {
    return Sha256::Hex(bytes);
}

// A PDF of `pages` empty 100 × 100 pages with an unused stream of `padding` bytes, so a
// file of any size can be made that still opens.
inline std::string MinimalPdf(int pages, size_t padding = 0) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    // The offset is noted before the object is appended, and its number is its position in
    // `offsets`. The order of the calls therefore fixes the numbering: 1 catalog, 2 page tree, 3
    // padding stream, pages from 4 on.
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // The page numbers are written before the pages exist, counting on them starting at 4: two
    // pages give "4 0 R 5 0 R ".
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(4 + i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object("<< /Length " + std::to_string(padding) + " >>\nstream\n" + std::string(padding, 'x') +
           "\nendstream");
    for (int i = 0; i < pages; ++i)
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    // Taken before the table is appended, because startxref must give the position where the table
    // begins.
    const size_t xref = out.size();
    // Entry 0 heads the free list and is no object of its own, so the count is one more than the
    // objects: one page makes four objects and "0 5".
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        // A cross-reference entry is exactly 20 bytes, the space before the newline included; the
        // 21st is for the terminating zero.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A temporary folder per test with the library at "Symbols/v1" below it, and a work queue
// as the test thread's executor for the publishing tasks.
class SymbolFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/daduz-symbols-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        root_ = dir_ + "/Symbols/v1";
    }
    void TearDown() override {
        // Errors are collected in `ec` so that cleaning up doesn't throw. Full permissions are
        // restored on the folder first, in case a test took them away.
        std::error_code ec;
        fs::permissions(dir_, fs::perms::all, ec);
        fs::remove_all(dir_, ec);
    }

    template <class T>
    T Run(Task<T> task) {
        return RunToEnd(queue_, std::move(task));
    }
    // The failure message of a publish, "" when it succeeds.
    std::string Publishing(Task<void> task) {
        // Moving from the captured task is fine because MessageOf calls the function exactly once.
        return MessageOf([&] { Run(std::move(task)); });
    }

    // A symbol record for a file of `bytes` whose hash it carries.
    static SymbolAsset Asset(const std::string& name, const std::string& mime,
                             const std::string& bytes, int32_t page = 1) {
        SymbolAsset asset;
        asset.Id = Guid::New();
        asset.Name = name;
        // Any type other than PNG and JPEG gets the "pdf" extension.
        const char* ext = mime == "image/png" ? "png" : mime == "image/jpeg" ? "jpg" : "pdf";
        // The file is named by the new Id, so assets with equal names don't overwrite each other.
        asset.FileName = asset.Id.Hyphenated() + "." + ext;
        asset.Mime = mime;
        asset.Page = page;
        asset.Hash = HashOf(bytes);
        return asset;
    }
    // Writes `index` and its files (by FileName) as a library on disk.
    void Lay(const SymbolIndex& index, const std::map<std::string, std::string>& files) {
        // An empty generation means the files lie directly in "Assets"; otherwise they go into a
        // subfolder named by the generation. The files are not compared with the index, so a
        // library that contradicts itself can be laid too.
        const std::string folder = index.Generation == EmptyGuid()
                                       ? root_ + "/Assets"
                                       : root_ + "/Assets/" + index.Generation.Hyphenated();
        fs::create_directories(folder);
        for (const auto& [name, bytes] : files)
            WriteText(folder + "/" + name, bytes);
        WriteText(root_ + "/index.json", index.Serialize());
    }
    std::string Png() const { return ReadText(Fixture("images/rgba.png")); }
    std::string Jpeg() const { return ReadText(Fixture("images/photo.jpg")); }
    std::string Index() const { return ReadText(root_ + "/index.json"); }
    std::string Previous() const { return ReadText(root_ + "/previous-index.json"); }
    bool Exists(const std::string& relative) const { return fs::exists(root_ + "/" + relative); }
    // The generation folders under "Assets".
    std::vector<std::string> Generations() const {
        std::vector<std::string> names;
        // With the error code a missing "Assets" folder yields an empty list instead of an
        // exception.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(root_ + "/Assets", ec))
            if (entry.is_directory())
                names.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting lets two listings be compared directly.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
    std::string root_;
    WorkQueue queue_;
};

}  // namespace daduz::testing
