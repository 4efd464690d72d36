#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "ui/qt/PortalBus.h"

namespace daduz::testing_qt {

// Each test program keeps its data root in a folder of its own, never the user's, and a
// session bus of its own (Qt connects to the session bus once per process), on which a
// test may start the settings portal. Included once per test program.
class DataRoot final : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", dir_.path().toUtf8().constData(), 1);
        ::setenv("HOME", dir_.path().toUtf8().constData(), 1);
        bus_ = std::make_unique<testing_qt::PortalBus>();
    }
    void TearDown() override { bus_.reset(); }
    static testing_qt::PortalBus& Bus() { return *bus_; }

  private:
    QTemporaryDir dir_;
    static inline std::unique_ptr<testing_qt::PortalBus> bus_;
};
inline const bool kDataRoot = [] {
    ::testing::AddGlobalTestEnvironment(new DataRoot);
    return true;
}();

}  // namespace daduz::testing_qt
