#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <memory>

#include "core/base/Executor.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/UiApplication.h"

namespace daduz::testing_qt {

// Every interface test program runs one UiApplication on its main thread, offscreen unless
// the environment names another platform, with the test fonts pinned, and the Qt executor
// installed as that thread's executor.
class QtEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("FONTCONFIG_FILE", DADUZ_TEST_FONTS_CONF, 1);
        static int argc = 1;
        static char name[] = "ui-qt-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<UiApplication>(argc, argv);
        executor_ = std::make_unique<QtExecutor>();
        scope_ = std::make_unique<Executor::Scope>(*executor_);
    }
    void TearDown() override {
        scope_.reset();
        // Work a test left on the worker pool may still finish and post its flow's
        // continuation here: the executor is closed, not destroyed, and stays for the
        // process's life, as the program's own does.
        executor_->Close();
        static QtExecutor* const kept = executor_.release();
        (void)kept;
        app_.reset();
    }
    static QtExecutor& Ui() { return static_cast<QtExecutor&>(Executor::Current()); }

  private:
    std::unique_ptr<UiApplication> app_;
    std::unique_ptr<QtExecutor> executor_;
    std::unique_ptr<Executor::Scope> scope_;
};

inline const bool kRegistered = [] {
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
    return true;
}();

// Runs the loop until `done` holds or `ms` pass; true when it held.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Runs everything already posted (and what that posts), without waiting for timers.
// Deferred deletions run too: outside exec() Qt keeps them for a loop that never starts.
inline void Pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline QRgb Pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000u;
}

}  // namespace daduz::testing_qt
