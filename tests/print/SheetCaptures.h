#pragma once
// Reading back what a capture queue of the private cupsd received: the jobs in the order
// they came, and how many pages poppler reads in a PDF.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "print/PrivateCupsd.h"

namespace daduz::test {

inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The jobs of a capture folder as (bytes, options) in job order, waiting up to `limit` for
// at least `count`.
inline std::vector<std::pair<std::string, std::string>> JobsInOrder(
    const std::string& folder, size_t count,
    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    namespace fs = std::filesystem;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::map<int, fs::path> files;
    for (;;) {
        files.clear();
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; ++it) {
            int id = 0;
            if (std::sscanf(it->path().filename().c_str(), "job-%d.bin", &id) == 1 &&
                it->path().extension() == ".bin") {
                files[id] = it->path();
            }
        }
        if (files.size() >= count || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::pair<std::string, std::string>> jobs;
    for (const auto& [id, path] : files) {
        jobs.emplace_back(FileText(path), FileText(path.string() + ".options"));
    }
    return jobs;
}

// The page count poppler reads, -1 when it reads none; `scratch` holds the file meanwhile.
inline int PdfPageCount(const std::string& pdf, const std::filesystem::path& scratch) {
    std::ofstream(scratch, std::ios::binary) << pdf;
    std::string info;
    if (RunTool({"/usr/bin/pdfinfo", scratch.string()}, &info) != 0) {
        return -1;
    }
    std::smatch pages;
    return std::regex_search(info, pages, std::regex("Pages: +([0-9]+)")) ? std::stoi(pages[1])
                                                                          : -1;
}

}  // namespace daduz::test
