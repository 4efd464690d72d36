#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

namespace daduz {

class IntegrationDaduzParts;

// Where a label file is written: a sink that can go back, as an archive writer patches
// each entry's header once its data is compressed.
class BundleOutput {
  public:
    virtual ~BundleOutput() = default;
    virtual void WriteAt(uint64_t offset, std::string_view bytes) = 0;
};

class MemoryBundleOutput final : public BundleOutput {
  public:
    void WriteAt(uint64_t offset, std::string_view bytes) override;
    std::string& Bytes() { return bytes_; }

  private:
    std::string bytes_;
};

// A file descriptor of a regular file, written from the position it has when this is made.
class FileBundleOutput final : public BundleOutput {
  public:
    explicit FileBundleOutput(int fd);
    void WriteAt(uint64_t offset, std::string_view bytes) override;
    // The position after the furthest byte written; the descriptor is left there.
    void Finish();

  private:
    int fd_;
    uint64_t base_ = 0;
    uint64_t end_ = 0;
};

// Several parts of one kind packed into one ZIP file: an entry per part, in part order,
// named "daduz-" + its number from 1 in at least three digits + "." + the part extension
// (daduz-001.pdf … daduz-999.pdf, daduz-1000.pdf), deflated at the best level, nothing
// else in the archive. A part is read only while its entry is written.
class IntegrationDaduzBundle {
  public:
    static std::string EntryName(size_t number, std::string_view partExtension);

    // In memory, without a limit.
    static std::string Zip(const IntegrationDaduzParts& parts, std::string_view partExtension);
    // `stop` is checked before each part (OperationCancelled). With `limited`, an archive
    // growing past `limit` bytes fails at once with PraloError OUTPUT_LIMIT (empty field).
    static void WriteZip(BundleOutput& out, const IntegrationDaduzParts& parts,
                         std::string_view partExtension, std::stop_token stop, bool limited,
                         uint64_t limit);
};

}  // namespace daduz
