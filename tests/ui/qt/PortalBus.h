#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace daduz::testing_qt {

// A session bus of the test's own, and on it the portal peer in one mode at a time.
class PortalBus {
  public:
    PortalBus() {
        daemon_.setProgram("dbus-daemon");
        daemon_.setArguments(
            {"--session", "--nofork", "--print-address=1", "--address=unix:dir=" + dir_.path()});
        daemon_.start();
        if (!daemon_.waitForReadyRead(10000))
            return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
    }
    ~PortalBus() {
        StopPeer();
        daemon_.kill();
        daemon_.waitForFinished();
    }
    bool Running() const { return !address_.isEmpty(); }

    bool StartPeer(const QString& mode) {
        StopPeer();
        peer_.setProgram(DADUZ_PORTAL_PEER);
        peer_.setArguments({mode});
        peer_.start();
        return peer_.waitForReadyRead(10000) && peer_.readLine().trimmed() == "ready";
    }
    // Switches the peer's answer and has it announce the change; true once it did.
    bool Switch(const QString& mode) {
        peer_.write((mode + "\n").toUtf8());
        return peer_.waitForReadyRead(10000) && peer_.readLine().trimmed() == "switched";
    }
    void StopPeer() {
        if (peer_.state() == QProcess::NotRunning)
            return;
        peer_.kill();
        peer_.waitForFinished();
    }

  private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess peer_;
    QString address_;
};

}  // namespace daduz::testing_qt
