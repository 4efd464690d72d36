#include "ui/qt/base/ColorSchemePortal.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>

#include "ui/qt/PortalBus.h"
#include "ui/qt/QtTestSupport.h"
#include "core/base/Task.h"

namespace daduz {
namespace {

using testing_qt::PumpUntil;

using testing_qt::PortalBus;

std::optional<std::string> ReadTheme(std::chrono::milliseconds timeOut) {
    std::optional<std::string> theme;
    auto flow = [](std::optional<std::string>& out, std::chrono::milliseconds limit) -> Task<void> {
        out = co_await ColorSchemePortal::Read(limit);
    };
    Start(flow(theme, timeOut), testing_qt::QtEnvironment::Ui());
    PumpUntil([&] { return theme.has_value(); }, 10000);
    return theme;
}

TEST(ColorSchemePortalTest, TheDesktopsAnswerOrLight) {
    if (std::getenv("DADUZ_PORTAL_CHILD"))
        GTEST_SKIP() << "the bus-less case runs in a process of its own";
    PortalBus bus;
    ASSERT_TRUE(bus.Running()) << "dbus-daemon did not start";

    // No portal on the bus at all: the bus answers at once that nobody has the name.
    EXPECT_EQ(ReadTheme(std::chrono::milliseconds(5000)), "Light");

    struct Case {
        const char* mode;
        const char* theme;
    };
    const Case cases[] = {
        {"dark", "Dark"},     {"plain", "Dark"}, {"light", "Light"},
        {"default", "Light"}, {"text", "Light"}, {"error", "Light"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(bus.StartPeer(c.mode)) << c.mode;
        EXPECT_EQ(ReadTheme(std::chrono::milliseconds(5000)), c.theme) << c.mode;
    }

    // A portal that never answers: the time-out decides, and the theme is Light.
    ASSERT_TRUE(bus.StartPeer("silent"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ReadTheme(std::chrono::milliseconds(300)), "Light");
    EXPECT_GE(timer.elapsed(), 250) << "it waited for the portal";
}

TEST(ColorSchemePortalTest, WithoutASessionBusTheThemeIsLight) {
    if (std::getenv("DADUZ_PORTAL_CHILD")) {
        EXPECT_EQ(ReadTheme(std::chrono::milliseconds(300)), "Light");
        return;
    }
    // The session bus connection is made once per process: the case runs in a child whose
    // bus address leads nowhere.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DADUZ_PORTAL_CHILD", "1");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/daduz-test-bus");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ColorSchemePortalTest.WithoutASessionBusTheThemeIsLight"});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

}  // namespace
}  // namespace daduz
