#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "codes/CodeVault.h"
#include "codes/CodesTestSupport.h"
#include "codes/CrossProcessLock.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Sha256.h"
#include "core/storage/Paths.h"

namespace daduz::testing {

// The test's own data root with a fresh device key, no shared store snapshot and short
// lock waits.
class CodeProfileTest : public TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
        CrossProcessLock::SetDefaultTimingForTesting({std::chrono::milliseconds(1500),
                                                      std::chrono::milliseconds(20)});
    }
    void TearDown() override {
        HonestCodeStore::InvalidateSnapshot();
        TempHome::TearDown();
    }
};

// A code store of the test's own data root, its organisation selected; the store is made
// only after HOME points into the test's folder.
class CodeStoreTest : public CodeProfileTest {
  protected:
    static constexpr const char* kInn = "1234567894";

    void SetUp() override {
        CodeProfileTest::SetUp();
        store_ = std::make_unique<HonestCodeStore>();
        store_->SelectOrganisation(kInn);
    }
    HonestCodeStore& Store() const { return *store_; }
    // SHA-256 of the store file, "-" when there is none.
    std::string StoreHash() const {
        std::error_code e;
        return std::filesystem::exists(store_->Path(), e) ? Sha256::Hex(ReadText(store_->Path()))
                                                          : "-";
    }

  private:
    std::unique_ptr<HonestCodeStore> store_;
};

}  // namespace daduz::testing
