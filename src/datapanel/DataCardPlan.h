#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codes/HonestProduct.h"
#include "core/culture/PrintMoment.h"
#include "core/document/DocumentFields.h"
#include "core/json/Json.h"
#include "data/FieldPicks.h"
#include "datapanel/DaduzCodes.h"
#include "datapanel/DataCards.h"

namespace daduz {

class TableData;

// Everything the data card of one selected text or barcode shows, worked out from the
// label, its table and what is known of the code store: the tags of the "Данные" row, the
// row pager, where the leading field's values come from, the printed value, the parts of a
// marking code and the barcode verdict. The widgets only place it.
class DataCardPlan {
  public:
    static constexpr const char* kCaption = "Данные";
    static constexpr const char* kCaptionId = "editor.property.data.caption";
    static constexpr const char* kAddId = "editor.property.data.add";
    static constexpr const char* kAddCaption = "Добавить поле";
    static constexpr const char* kRemovePrefix = "editor.property.data.remove.";
    static constexpr const char* kRemoveCaption = "Убрать поле";
    static constexpr const char* kRemoveTip = "Убрать поле с объекта";
    static constexpr const char* kHint = "перетащите поле сюда";
    static constexpr const char* kMenuId = "editor.property.data.menu";
    static constexpr const char* kPreviousCaption = "Предыдущая строка";
    static constexpr const char* kNextCaption = "Следующая строка";
    static constexpr int kTagTextWidth = 150;
    // What assistive tools call the card and its row of tags.
    static constexpr const char* kTextCardName = "Данные текста";
    static constexpr const char* kBarcodeCardName = "Данные штрихкода";
    static constexpr const char* kTagsName = "Поля объекта";
    // The marking-code group lists at most this many products of the label.
    static constexpr size_t kMaxCodeItems = 20;

    struct Inputs {
        const JsonValue* Document = nullptr;
        std::string ElementId;
        // The chosen table read with its joins; null without a source or when it cannot
        // be read.
        const TableData* Table = nullptr;
        bool HasSource = false;
        // The table is being read (Table is null meanwhile), the code store's view has not
        // arrived yet.
        bool TableLoading = false;
        bool CodesLoading = false;
        std::string SourceName;
        bool Market = false;
        // Which extra data set brought each joined column, and the names of the data sets.
        std::map<std::string, std::string> JoinMap;
        std::map<std::string, std::string> SetNames;
        int32_t Row = 0;
        // The label's code summary and the store's products (empty when unreadable).
        std::vector<DaduzCodes::Row> Codes;
        std::vector<HonestProduct> Products;
        // GTIN → the first free code of the store. A real code: shown, never logged.
        std::map<std::string, std::string> FirstFree;
        PrintMoment Moment;
        DocumentFields::CounterSupplier Counters;
    };

    struct Tag {
        std::string FieldId;
        std::string Kind;
        std::string Text;
        // The tag icon ("source-honest", the source's icon, "source-file", "field-mapping");
        // empty for a plain field, which shows the variable mark.
        std::string Icon;
        bool Missing = false;
        bool Plain = false;
        bool operator==(const Tag&) const = default;
    };

    struct Verdict {
        bool Passed = false;
        std::string Text;
        bool operator==(const Verdict&) const = default;
    };

    struct Card {
        std::string Slot;
        std::vector<Tag> Tags;
        std::string AddTip;
        // The pager's text, when the table has rows and a column field is used.
        std::optional<std::string> Pager;
        int64_t Rows = 0;
        int32_t Row = 0;
        DataCards::Source Source;
        // With no problem: the value as shown ("␝" for group separators).
        std::optional<std::string> Value;
        // The parts of a marking-code value; an empty list means it did not parse.
        std::optional<std::vector<DataCards::CodePart>> Parts;
        std::optional<Verdict> Check;
        // A failure while working the value out: "Печать недоступна: …".
        std::string Failure;
        // What is still being read, shown under the source caption in place of the source,
        // the value and the verdict.
        std::optional<std::string> Loading;
    };

    // The tag background and ink as design tokens.
    static const char* TagBack(bool missing) { return missing ? "ErrorBack" : "TagBack"; }
    static const char* TagInk(bool missing) { return missing ? "ErrorText" : "TagInk"; }

    // The fields of the document whose token occurs in the slot value, in document order.
    static std::vector<const JsonValue*> UsedFields(const JsonValue& document, std::string_view value);
    // The element of that id; null when gone.
    static const JsonValue* Element(const JsonValue& document, std::string_view id);

    // None without a document, without the element or for an element without a slot.
    static std::optional<Card> Build(const Inputs& in);

    // The binding menu's tables and marking codes: the main table's own columns, each extra
    // data set's columns by the join map (in `extras` order), and one code for the row's GTIN
    // when the table has a GTIN column and rows, else the label's first code products.
    static FieldPicks::Offer MenuOffer(const Inputs& in, const std::vector<std::string>& extras);
};

}  // namespace daduz
