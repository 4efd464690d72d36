#include "ui/qt/base/QtChildren.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "ui/qt/QtTestSupport.h"

namespace daduz {
namespace {

// Widgets of ours that declare no Q_OBJECT of their own.
class Marked final : public QLabel {
  public:
    explicit Marked(QWidget* parent) : QLabel(parent) {}
};
class Other final : public QLabel {
  public:
    explicit Other(QWidget* parent) : QLabel(parent) {}
};

// Qt's own search would take the first QLabel (the Other) for a Marked and cast it; ours
// takes only a Marked, by name and type, among direct children or all.
TEST(QtChildrenTest, OnlyAWidgetOfTheTypeAskedForIsFound) {
    QWidget root;
    auto* other = new Other(&root);
    other->setObjectName("a");
    auto* box = new QWidget(&root);
    auto* deep = new Marked(box);
    deep->setObjectName("a");
    auto* direct = new Marked(&root);
    direct->setObjectName("b");

    EXPECT_EQ(ChildOf<Marked>(root, "a"), deep);
    EXPECT_EQ(ChildOf<Marked>(root, "a", Qt::FindDirectChildrenOnly), nullptr);
    EXPECT_EQ(ChildOf<Marked>(root, "b", Qt::FindDirectChildrenOnly), direct);
    EXPECT_EQ(ChildOf<Other>(root), other);
    // A direct child comes before one deeper down, as Qt's own search takes them.
    EXPECT_EQ(ChildOf<Marked>(root), direct);
    const QList<Marked*> all = ChildrenOf<Marked>(root);
    EXPECT_EQ(all.size(), 2);
    EXPECT_TRUE(all.contains(deep) && all.contains(direct));
    EXPECT_TRUE(ChildrenOf<Marked>(*other).isEmpty());
}

}  // namespace
}  // namespace daduz
