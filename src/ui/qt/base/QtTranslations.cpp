#include "ui/qt/base/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

#include "ui/model/text/UiLanguage.h"

namespace daduz {

namespace {

struct State {
    std::unique_ptr<QTranslator> translator;
    std::string loaded;
    bool following = false;
};

State& S() {
    static State state;
    return state;
}

void Apply() {
    State& state = S();
    if (state.translator) {
        QCoreApplication::removeTranslator(state.translator.get());
        state.translator.reset();
        state.loaded.clear();
    }
    // The culture the program's own texts are written for ("ru-RU"), as Qt names it.
    const QLocale culture(QString::fromStdString(UiLanguage::DisplayCulture()).replace('-', '_'));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    // "qt" gathers the catalogues of Qt's modules; "qtbase" alone where it is missing.
    if (!translator->load(culture, "qt", "_", folder) &&
        !translator->load(culture, "qtbase", "_", folder))
        return;
    if (!QCoreApplication::installTranslator(translator.get()))
        return;
    state.loaded = culture.name().toStdString();
    state.translator = std::move(translator);
}

}  // namespace

void QtTranslations::Follow() {
    State& state = S();
    if (state.following)
        return;
    state.following = true;
    Apply();
    UiLanguage::OnChanged([] { Apply(); });
}

std::string QtTranslations::Loaded() {
    return S().loaded;
}

}  // namespace daduz
