#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace daduz {

class UiBuilder;

// The gallery's pages of large lists and layout controls.
std::optional<std::string> ListPageTitle(const std::string& page);
// Builds the page into `content`; what the user does is said line by line. The result runs
// once the window is shown (it says where things are).
std::function<void(QWidget* window)> BuildListPage(const std::string& page,
                                                   const std::vector<std::string>& args,
                                                   UiBuilder& builder, QWidget* content,
                                                   const std::function<void(const std::string&)>& say);

}  // namespace daduz
