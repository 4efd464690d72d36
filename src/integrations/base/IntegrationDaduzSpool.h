#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/base/IntegrationDaduzFile.h"

namespace daduz {

// Label parts written to disk as they arrive, so a large download is never held in memory
// whole: "runtime/temp/labels-<32 hex>/00001.part", "00002.part", …. The spool removes its
// folder when it is dropped unless it handed the folder over to a file; an interrupted
// download leaves nothing behind (a crash leaves it to the start-up clean-up of old
// temporary files).
class IntegrationDaduzSpool {
  public:
    static constexpr std::string_view kNoLabels = "Площадка не прислала этикеток.";

    IntegrationDaduzSpool();
    ~IntegrationDaduzSpool();
    IntegrationDaduzSpool(const IntegrationDaduzSpool&) = delete;
    IntegrationDaduzSpool& operator=(const IntegrationDaduzSpool&) = delete;

    const std::string& Folder() const { return folder_; }

    // The next part file, written in one go.
    void Add(std::string_view bytes);
    // The parts as a file that owns the folder from now on; IntegrationProblem kNoLabels
    // when nothing was added.
    IntegrationDaduzFile HandOver(std::string partExtension);
    // Removes the folder unless it was handed over.
    void Dispose();

    // "00001.part": the 1-based number in at least five digits.
    static std::string PartName(size_t number);
    // IntegrationDaduzFile::RemoveFolder.
    static void Remove(const std::string& folder);

  private:
    std::string folder_;
    std::vector<std::string> paths_;
    bool handedOver_ = false;
    bool disposed_ = false;
};

}  // namespace daduz
