/*
 * Builds the status line's data area, one horizontal stack with the row navigator first and the
 * timed message after it. A refresh replaces the navigator as a whole, while the message widget
 * lives on and is only hidden or moved. Both share the area's visibility, so a change to one has
 * to look at the other before the area is hidden.
 */
#include "app/data/DataStatus.h"

#include <QWidget>

#include "datapanel/RowNavigator.h"
#include "ui/model/text/UiTimers.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

DataStatus::DataStatus(UiBuilder& builder) : builder_(builder) {
    area_ = new QWidget;
    area_->setObjectName("editor.status.data.area");
    stack_ = new QtStackLayout(Qt::Horizontal, area_);
    stack_->SetGap(10);
    stack_->setContentsMargins(0, 0, 0, 0);
    message_ = builder_.Daduz(kMessageId, "", "secondary", std::nullopt, "caption");
    // The area's own until the first message places it: a status never shown frees it too.
    message_->setParent(area_);
    message_->hide();
    area_->hide();
}

DataStatus::~DataStatus() {
    if (timer_)
        builder_.Timers().Cancel(timer_);
}

const std::string& DataStatus::Message() const { return message_->Text(); }

void DataStatus::ShowDataMessage(const std::string& text) {
    message_->SetText(text);
    // Read out as it is shown.
    message_->setAccessibleName(QString::fromStdString(text));
    message_->show();
    // Without the cancel, the earlier timer would hide this text too soon: with messages at 0 s
    // and 4 s, the second ends at 10 s, not at 6 s.
    if (timer_)
        builder_.Timers().Cancel(timer_);
    timer_ = builder_.Timers().StartOnce(kMessageMs, [this] {
        // Zero means that no timer waits, so the spent id is not cancelled later.
        timer_ = 0;
        message_->hide();
        message_->SetText("");
        message_->setAccessibleName(QString());
        area_->setVisible(navigator_ != nullptr);
    });
    Place();
    area_->show();
}

void DataStatus::Place() {
    // A refresh takes a hidden message out of the stack and leaves it out; the next message is put
    // back here, behind the navigator.
    if (stack_->indexOf(message_) < 0)
        stack_->Add(message_, {{}, Qt::AlignVCenter});
}

std::string DataStatus::NavigatorText() const { return rowText_ ? rowText_->Text() : std::string(); }

void DataStatus::RefreshDataStatus(bool navigator, int32_t row, size_t rows,
                                   std::function<void(int step)> step) {
    // An unchanged navigator keeps its buttons and the step they were built with; the one passed
    // now is dropped.
    if (navigator && navigator_ && row == row_ && rows == rows_)
        return;
    row_ = row;
    rows_ = rows;
    if (!navigator && !navigator_) {
        area_->setVisible(!message_->isHidden());
        return;
    }
    // The message stays: taken out, then put back after the navigator.
    stack_->removeWidget(message_);
    delete navigator_;
    navigator_ = nullptr;
    rowText_ = nullptr;
    if (navigator) {
        navigator_ = new QWidget(area_);
        auto* line = new QtStackLayout(Qt::Horizontal, navigator_);
        line->SetGap(2);
        line->setContentsMargins(0, 0, 0, 0);
        auto button = [&](const char* id, const char* tip, int by) {
            UButton* b = builder_.Button(id, tip, [step, by] { step(by); },
                                         std::string("chevron-right"), "icon", "", 20, navigator_);
            b->SetWidthValue(20);
            b->setToolTip(tip);
            // Both buttons use the same right chevron, mirrored for the step back.
            if (by < 0)
                b->ChangeLook([](UButton::Look& look) { look.MirrorIcon = true; });
            return b;
        };
        line->Add(button("editor.status.data.previous", RowNavigator::kPrevious, -1),
                  {{}, Qt::AlignVCenter});
        rowText_ = new TokenText(builder_.Styles(), "TextMuted", RowNavigator::Text(row, rows), 12);
        rowText_->setObjectName("editor.status.data.row");
        line->Add(rowText_, {{}, Qt::AlignVCenter});
        line->Add(button("editor.status.data.next", RowNavigator::kNext, 1), {{}, Qt::AlignVCenter});
        stack_->Add(navigator_, {{}, Qt::AlignVCenter});
    }
    // isHidden tells whether the message itself was hidden; isVisible would also be false while
    // the area or the window is not shown.
    const bool message = !message_->isHidden();
    if (message)
        stack_->Add(message_, {{}, Qt::AlignVCenter});
    area_->setVisible(navigator || message);
}

}  // namespace daduz
