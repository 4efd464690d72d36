#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace daduz {

// What the dialogs of an unattended flow (automation requests, the hot folder) would have
// shown, kept in order for the flow that set the list. A flow's pieces may run on worker
// threads, so adding is guarded.
class QuietList {
  public:
    void Add(std::string text);
    std::vector<std::string> Texts() const;

  private:
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
};

}  // namespace daduz
