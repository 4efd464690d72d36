#pragma once

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "integrations/goods/ShopGoods.h"

class QWidget;

namespace daduz {

class ChoiceMark;
class HoverRow;
class QtWindow;
class RecycledRowsPanel;
class TokenBox;
class TokenText;
class UButton;
class UField;
class UiBuilder;
class UiWindow;

// The "Товары" tab of the shop fields dialog: every product on or off, one barcode picked
// where a product has several, one by one or by prefix. It works on copies: the choice it
// was given is never touched, Choice hands a new one out. Only the rows in view are built.
class ShopGoodsTab {
  public:
    ShopGoodsTab(UiBuilder& builder, QtWindow& owner, std::vector<ShopProduct> products,
                 const ShopChoice& initial, std::function<void()> changed);
    // Its controls may outlive it (the window goes later): they no longer reach it.
    ~ShopGoodsTab() { *alive_ = false; }
    ShopGoodsTab(const ShopGoodsTab&) = delete;
    ShopGoodsTab& operator=(const ShopGoodsTab&) = delete;

    QWidget* Root() const { return root_; }
    ShopChoice Choice(std::vector<std::string> fields) const;
    int64_t Selected() const;
    int64_t Count() const { return static_cast<int64_t>(products_.size()); }
    std::vector<std::string> Needing() const;
    void Step(int direction);
    void Fill();
    void Paint();

    // What a click on a row, a barcode pick and the bulk pick do.
    void Toggle(const std::string& key);
    void PickBarcode(const std::string& key, const std::string& barcode);
    void ApplyBulk(const std::string& option, const std::string& caption);
    void AllOn();
    void AllOff();

    const std::optional<std::string>& Current() const { return current_; }
    UField* Search() const { return search_; }
    RecycledRowsPanel* Rows() const { return rows_; }
    // How many row widgets were built, for the tests that rows are painted in place.
    int RowsBuilt() const { return rowsBuilt_; }

  private:
    struct Live {
        QPointer<TokenBox> box;
        QPointer<ChoiceMark> mark;
        QPointer<TokenText> title;
        QPointer<UButton> barcode;
    };
    QWidget* Row(int32_t shown);
    void PaintRow(const std::string& key, const Live& live) const;
    const ShopProduct* Find(const std::string& key) const;
    bool Needs(const ShopProduct& product) const;
    void Reveal(const std::string& key);

    UiBuilder& builder_;
    QtWindow& owner_;
    std::vector<ShopProduct> products_;
    std::function<void()> changed_;
    std::set<std::string> off_;
    std::map<std::string, std::string> barcodes_;
    std::optional<std::string> current_;
    std::vector<size_t> shown_;
    std::map<std::string, Live> rowsByKey_;
    std::map<std::string, size_t> index_;
    // Article and title case folded, made at the first search: a keystroke folds only itself.
    std::vector<std::pair<std::u16string, std::u16string>> folded_;
    QWidget* root_ = nullptr;
    UField* search_ = nullptr;
    TokenBox* navBar_ = nullptr;
    TokenText* navCount_ = nullptr;
    TokenText* selectedCount_ = nullptr;
    UButton* bulk_ = nullptr;
    RecycledRowsPanel* rows_ = nullptr;
    int rowsBuilt_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "Товары и характеристики — " + title: the fields offered as columns and the goods tab.
class ShopFieldsDialog {
  public:
    static constexpr const char* kId = "data-shop-fields";
    static constexpr double kWidth = 560;
    static constexpr double kHeight = 600;

    struct Request {
        std::string Title;  // the connector's title
        std::vector<IntegrationProduct> Cards;
        bool Existing = false;                  // a source id was given: "Сохранить"
        std::optional<ShopChoice> Choice;       // the stored choice, in current keys
        std::vector<std::string> UsedColumns;   // the columns the open label uses
    };
    // Hands the open dialog to a test before it is awaited.
    static inline std::function<void(QtWindow& window, ShopGoodsTab& goods)> Opened;

    // The new choice, or none when the user cancelled or closed the window.
    static Task<std::optional<ShopChoice>> Open(UiBuilder& builder, UiWindow& owner, Request request);
};

}  // namespace daduz
