#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "datapanel/DataCardPlan.h"
#include "ui/qt/windows/DesignKit.h"

class QVBoxLayout;

namespace daduz {

class DataPanel;
class InterfaceStyles;
class UiBuilder;

// A paragraph of plain runs, some of them bold (weight 600), wrapped to its width. Read by
// assistive tools as its whole text.
class CardParagraph final : public TokenWidget {
    Q_OBJECT

  public:
    CardParagraph(InterfaceStyles& styles, std::string token, DataCards::Paragraph runs, double size,
                  QWidget* parent = nullptr);
    const std::string& Text() const { return text_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Layouts above that do not ask for the height at a width still give it: the lines
    // the width needs become the least height.
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::string token_;
    DataCards::Paragraph runs_;
    std::string text_;
};

// The inspector's data card of the one selected text or barcode: the "Данные" row with a
// tag per field the element uses and "Добавить поле", then where the leading field's values
// come from, a row pager, the value the previewed row prints and, for a barcode, the parts
// of a marking code and whether the value encodes. Rebuilt only when its state key changes.
class DataCardsView {
  public:
    DataCardsView(UiBuilder& builder, DataPanel& panel);
    DataCardsView(const DataCardsView&) = delete;
    DataCardsView& operator=(const DataCardsView&) = delete;

    // The selected element when exactly one is selected.
    std::function<std::optional<std::string>()> selected;
    // Takes one field off one element as one edit (the window's removal).
    std::function<void(const std::string& elementId, const std::string& fieldId)> removeField;
    // Whether a text is being typed on the canvas (the add button then takes no focus).
    std::function<bool()> inlineEditing;

    // The two areas, made once: the text one first in the text section's body, the barcode
    // one second in the barcode section's.
    void BuildDataCards(QWidget* textBody, QWidget* barcodeBody);
    // Builds the card again when its state key changed.
    void RefreshDataCards();
    // The next refresh builds.
    void ClearKey() { key_.clear(); }
    const std::string& Key() const { return key_; }
    int Builds() const { return builds_; }
    QWidget* TextArea() const { return textArea_; }
    QWidget* BarcodeArea() const { return barcodeArea_; }
    // The menu of "Добавить поле" under the anchor; a choice goes in at the caret of the
    // element's typing, else onto the element as a drop of its field row.
    Task<void> BindMenu(QPointer<QWidget> anchor, std::string elementId, std::string slot);

    // The card's pieces.
    static TokenBox* CardBox(InterfaceStyles& styles, QWidget* content);
    static TokenText* CardDaduz(InterfaceStyles& styles, const std::string& text, bool gap);
    static CardParagraph* Paragraph(InterfaceStyles& styles, const DataCards::Paragraph& runs);
    static QWidget* Verdict(InterfaceStyles& styles, bool passed, const std::string& text);
    static QWidget* CodeParts(InterfaceStyles& styles, const std::vector<DataCards::CodePart>& parts);
    static TokenBox* TagBox(InterfaceStyles& styles, bool missing, bool plain, QWidget* content);
    static TokenIcon* TagIcon(InterfaceStyles& styles, const std::string& icon, bool missing);
    QWidget* CardRowNavigation(const DataCardPlan::Card& card);
    QWidget* Binder(const DataCardPlan::Card& card, const std::string& elementId);
    // What the card box holds: pager, source, value, code parts, verdict.
    QWidget* Content(const DataCardPlan::Card& card);

  private:
    void Clear();
    DataCardPlan::Inputs Inputs(const JsonValue* tree, const std::string& elementId, std::string* key);

    UiBuilder& builder_;
    DataPanel& panel_;
    QPointer<QWidget> textArea_;
    QPointer<QWidget> barcodeArea_;
    QVBoxLayout* textRows_ = nullptr;
    QVBoxLayout* barcodeRows_ = nullptr;
    std::string key_;
    int builds_ = 0;
    std::vector<std::string> ids_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
