#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/canvas/PaperCanvas.h"
#include "app/window/PraloShell.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/StageEditor.h"
#include "ui/qt/PrivateDataRoot.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz::testing_shell {

// The main window with the real canvas, shown offscreen, with shapes.qx (a 60 × 40 label)
// loaded into its document. Extensions a test needs are installed before SetUp runs.
class ShellOnShapes : public ::testing::Test {
  protected:
    void SetUp() override {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        DocumentsHost::ResetForTesting();
        DocumentsHost::Configure([](const DiagnosticRecord&) {},
                                 [](const JsonValue& doc) { CompleteValues::Validate(doc); });
        PraloShell::Extend().MakeCanvas = [](PraloShell& s) -> QWidget* {
            return new PaperCanvas(&s.author(), nullptr, &s.Builder());
        };
        shell = std::make_unique<PraloShell>(dir.path().toStdString() + "/profile");
        shell->resize(1280, 800);
        shell->Show();
        Load();
        if (shell->Home())
            shell->Home()->close();
        testing_qt::Pump();
    }
    void TearDown() override {
        shell.reset();
        DocumentsHost::ResetForTesting();
    }
    // shapes.qx loaded into the window's document again.
    void Load() {
        std::ifstream in(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        shell->author().CurrentDocument().New(StrictJson::ParseDocument(bytes), false);
        shell->author().Notify();
    }
    StageEditor& editor() const { return shell->author(); }
    size_t Steps() const { return editor().CurrentDocument().UndoCount(); }

    // The profile lies in the data root, as the program's does (the window's position file
    // refuses one outside it).
    static QString Runtime() {
        std::filesystem::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/test-XXXXXX");
    }
    QTemporaryDir dir{Runtime()};
    std::unique_ptr<PraloShell> shell;
};

}  // namespace daduz::testing_shell
