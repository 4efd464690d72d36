#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/base/Task.h"
#include "datapanel/DataNotes.h"
#include "ui/qt/windows/DesignKit.h"

class QWidget;

namespace daduz {

class TableData;
class UiBuilder;

// The data notes of one main window: the badge on a source's card, the popover it opens
// (one at a time) and saving the whole list to a text file.
class DataNotesView final : public QObject {
    Q_OBJECT

  public:
    // The save panel: the chosen file, none when cancelled, an empty text for a file
    // without a local path. The system's by default; tests put their own.
    using SavePanel = std::function<Task<std::optional<std::string>>(
        QWidget* owner, std::string title, std::string suggestedName, std::string extension)>;

    DataNotesView(UiBuilder& builder, QWidget& window);
    ~DataNotesView() override;

    // The badge of the groups; null without groups. A left press opens the popover.
    QWidget* Badge(const std::string& key, const std::string& title, DataNoteGroups groups,
                   const TableData* table);
    // Opens the popover to the right of the anchor, closing one that is open.
    void Show(QWidget& anchor, const std::string& title, DataNoteGroups groups, int64_t count);
    void Close();
    // The open popover; null when none is open.
    PlainFlyout* Open() const { return open_; }
    Task<void> Save(std::string title, DataNoteGroups groups);

    // A line's "Показать" makes the row the label's preview row; without it (no label
    // open) the lines offer none.
    std::function<void(int32_t row)> showRow;
    SavePanel savePanel;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    UiBuilder& builder_;
    QPointer<QWidget> window_;
    QPointer<PlainFlyout> open_;
};

}  // namespace daduz
