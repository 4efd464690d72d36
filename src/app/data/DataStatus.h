#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace daduz {

class TokenText;
class UDaduz;
class UiBuilder;
class QtStackLayout;

// The data area of the main window's status line: the row navigator of a label filled
// from a table ("Строка 2 из 3" between its two buttons) and the short data messages,
// each shown for 6 s and replaced by the next.
class DataStatus {
  public:
    static constexpr int64_t kMessageMs = 6000;
    static constexpr const char* kMessageId = "editor.status.data.message";

    explicit DataStatus(UiBuilder& builder);
    ~DataStatus();
    DataStatus(const DataStatus&) = delete;
    DataStatus& operator=(const DataStatus&) = delete;

    // The area, hidden until it has something to show; the status line owns it.
    QWidget* Area() const { return area_; }
    // Shows the message for 6 s; a message before those end replaces it and is itself
    // shown for 6 s.
    void ShowDataMessage(const std::string& text);
    const std::string& Message() const;
    // The navigator when the label takes a table's columns (`rows` the table's), else
    // none; `step` moves the preview row by -1 or +1.
    void RefreshDataStatus(bool navigator, int32_t row, size_t rows,
                           std::function<void(int step)> step);
    // The navigator's text; empty without one.
    std::string NavigatorText() const;

  private:
    void Place();

    UiBuilder& builder_;
    QWidget* area_;
    QtStackLayout* stack_;
    UDaduz* message_;
    QWidget* navigator_ = nullptr;
    TokenText* rowText_ = nullptr;
    // What the navigator shows now: a refresh that changes none of it builds nothing.
    int32_t row_ = -1;
    size_t rows_ = 0;
    uint64_t timer_ = 0;
};

}  // namespace daduz
