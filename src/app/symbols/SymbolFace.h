#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace daduz {

class InterfaceStyles;
class TokenText;
class UButton;

// The look of a symbol tile or a category row after the state of the button it belongs
// to: a token background (selected, under the pointer, else plain), for a tile a border
// that thickens when selected without moving the content, and the colours of its texts.
// The button draws no backing of its own. Repainted when the button's pointer or enabled
// state changes and when the appearance context changes while shown; the owner calls
// Paint when the selection changes. Any theme but "Dark" paints with the Light tokens.
class SymbolFace final : public QWidget {
    Q_OBJECT

  public:
    struct Text {
        TokenText* Block = nullptr;
        std::string Token;
        bool NormalWeight = false;
    };

    SymbolFace(InterfaceStyles& styles, UButton& owner, bool tile, QWidget* content,
               QWidget* parent = nullptr);
    ~SymbolFace() override;

    // Texts whose colour the face sets; added by the owner after construction.
    std::vector<Text>& Texts() { return texts_; }
    void Paint();

    // What the last Paint chose, for checks.
    const std::string& BackgroundToken() const { return background_; }
    const std::string& BorderToken() const { return border_; }
    int BorderWidth() const { return borderWidth_; }
    int Padding() const { return padding_; }
    double Radius() const { return radius_; }
    std::string Theme() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Listen(bool on);

    InterfaceStyles& styles_;
    QPointer<UButton> owner_;
    const QObject* ownerObject_;
    bool tile_;
    std::vector<Text> texts_;
    std::string background_;
    std::string border_;
    int borderWidth_ = 0;
    int padding_ = 0;
    double radius_;
    uint64_t subscription_ = 0;
};

}  // namespace daduz
