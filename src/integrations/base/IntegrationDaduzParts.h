#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace daduz {

// The parts of a label file, in the order the service gave them: in memory, or files on
// disk read anew at every access (nothing cached), so a file of many pages costs one part
// of memory at a time. Never empty.
class IntegrationDaduzParts {
  public:
    virtual ~IntegrationDaduzParts() = default;
    virtual size_t Count() const = 0;
    // The whole part. std::out_of_range outside the list; a part file that has gone is
    // FileMissingError at the moment it is read.
    virtual std::shared_ptr<const std::string> At(size_t index) const = 0;
    // The part's length when it is known without reading it.
    virtual std::optional<uint64_t> SizeOf(size_t index) const = 0;
};

class MemoryDaduzParts final : public IntegrationDaduzParts {
  public:
    explicit MemoryDaduzParts(std::vector<std::shared_ptr<const std::string>> parts);
    size_t Count() const override { return parts_.size(); }
    std::shared_ptr<const std::string> At(size_t index) const override { return parts_.at(index); }
    std::optional<uint64_t> SizeOf(size_t index) const override { return parts_.at(index)->size(); }

  private:
    std::vector<std::shared_ptr<const std::string>> parts_;
};

class DiskDaduzParts final : public IntegrationDaduzParts {
  public:
    explicit DiskDaduzParts(std::vector<std::string> paths);
    size_t Count() const override { return paths_.size(); }
    std::shared_ptr<const std::string> At(size_t index) const override;
    std::optional<uint64_t> SizeOf(size_t index) const override;
    const std::vector<std::string>& Paths() const { return paths_; }

  private:
    std::vector<std::string> paths_;
};

}  // namespace daduz
