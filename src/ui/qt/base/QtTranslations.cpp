#include "ui/qt/base/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <map>
#include <memory>
#include <string_view>

#include "ui/model/text/UiLanguage.h"

namespace daduz {

namespace {

// The words of the file panel's list that Qt's own Russian catalogue leaves in English:
// the kind of a folder, a drive or a link.
class PanelWords final : public QTranslator {
  public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (!context || !source || std::string_view(context) != "QAbstractFileIconProvider")
            return {};
        static const std::map<std::string_view, const char*> words = {
            {"Folder", "Папка"}, {"Drive", "Диск"}, {"Alias", "Ссылка"},
            {"Shortcut", "Ссылка"}, {"Unknown", "Неизвестно"},
        };
        const auto found = words.find(source);
        return found == words.end() ? QString() : QString::fromUtf8(found->second);
    }
    bool isEmpty() const override { return false; }
};

struct State {
    std::unique_ptr<QTranslator> translator;
    std::unique_ptr<PanelWords> words;
    std::string loaded;
    bool following = false;
};

State& S() {
    static State state;
    return state;
}

void Apply() {
    State& state = S();
    if (state.words) {
        QCoreApplication::removeTranslator(state.words.get());
        state.words.reset();
    }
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
    // Asked before the catalogue (the last installed is asked first).
    if (culture.language() == QLocale::Russian) {
        auto words = std::make_unique<PanelWords>();
        if (QCoreApplication::installTranslator(words.get()))
            state.words = std::move(words);
    }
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
