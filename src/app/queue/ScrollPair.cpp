/*
 * Links the vertical scroll bars of two areas with one signal connection in each direction, both
 * sharing one flag.
 */
#include "app/queue/ScrollPair.h"

#include <memory>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/qt/base/EventGuard.h"

namespace daduz {

namespace {

void Follow(QScrollBar* leader, QScrollBar* follower, const std::shared_ptr<bool>& moving) {
    QPointer<QScrollBar> target(follower);
    QObject::connect(leader, &QScrollBar::valueChanged, follower,
                     EventGuard::Wrap("scroll pair", [target, moving](int value) {
                         if (!target || *moving || target->value() == value)
                             return;
                         *moving = true;
                         // A follower whose range ends at 300 clamps a leader's 500 to 300;
                         // without the flag its own signal would pull the leader back to 300.
                         target->setValue(value);
                         *moving = false;
                     }));
}

}  // namespace

void ScrollPair::Vertical(QScrollArea& first, QScrollArea& second) {
    // Held by shared_ptr because the connections outlast this call.
    auto moving = std::make_shared<bool>(false);
    Follow(first.verticalScrollBar(), second.verticalScrollBar(), moving);
    Follow(second.verticalScrollBar(), first.verticalScrollBar(), moving);
}

}  // namespace daduz
