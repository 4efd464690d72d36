#pragma once

#include <QMarginsF>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace daduz {

class DensityManager;
class InterfaceStyles;
class UButton;
class UDaduz;
class UPanel;
class UiClock;
class UiContext;
class UiTimers;

// What the styled controls need of the builder context that made them: its services and
// the factories of the parts they are built from (a field's stepper halves, its clear
// button and placeholder). UiBuilder is the one implementation.
class ControlContext {
  public:
    virtual ~ControlContext() = default;

    virtual UiContext& Context() const = 0;
    virtual InterfaceStyles& Styles() const = 0;
    virtual UiClock& Clock() const = 0;
    virtual UiTimers& Timers() const = 0;
    virtual DensityManager* Density() const = 0;
    // Expires as the context goes: a control deleted after it (a window's widgets deleted
    // as the program ends) asks nothing more of it.
    virtual std::weak_ptr<const bool> Lifetime() const { return {}; }

    using Action = std::function<void()>;
    virtual UButton* Button(std::string_view id, std::string_view caption, Action action,
                            std::optional<std::string> icon = std::nullopt,
                            std::string_view family = "button", std::string_view role = "",
                            double height = 32, QWidget* parent = nullptr) = 0;
    virtual UDaduz* Daduz(std::string_view id, std::string_view text, std::string_view role = "",
                          std::optional<std::string> name = std::nullopt,
                          std::string_view family = "caption", QWidget* parent = nullptr) = 0;
    virtual UPanel* Panel(std::string_view id, std::string_view name, QWidget* child,
                          std::string_view role = "", QMarginsF padding = {},
                          bool metrics = false, QWidget* parent = nullptr) = 0;
};

}  // namespace daduz
