/*
 * Implements a button that sizes and paints itself from appearance values rather than a Qt style.
 * Setters and ChangeLook alter the state and then ask for the new size, repaint or tooltip it
 * needs. PaintState folds the flags for enabled, selected, pressed, hover and window activity into
 * one state name, and Value looks up a part's colour or flag for that state through a cache.
 * Measured keeps the caption's font and size for sizeHint, SizeText and Paint. Appearance changes
 * arrive through the binding in Restyle, which drops the cached values, while Joined captures the
 * base height once.
 */
#include "ui/qt/controls/UButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/storage/UiMeasurement.h"
#include "ui/model/density/ButtonRules.h"
#include "ui/model/density/DensityManager.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/TruncatingText.h"
#include "ui/model/appearance/UiBinding.h"
#include "ui/model/text/UiClock.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/ControlTrace.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/controls/ControlContext.h"

namespace daduz {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// QChar and char16_t are both 16-bit units, so the text is copied without conversion. size()
// counts units, not characters: a surrogate pair counts as two.
std::u16string U16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

QString Q16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// The accessibility peer of a checkbox button: a check box with its check state.
class CheckboxAccessible final : public QAccessibleWidget {
  public:
    explicit CheckboxAccessible(UButton* button)
        : QAccessibleWidget(button, QAccessible::CheckBox) {}
    UButton* Button() const { return static_cast<UButton*>(widget()); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // A mixed box reports only the mixed flag, even while selected_ is set.
        s.checked = Button()->Selected() && !Button()->Mixed();
        s.checkStateMixed = Button()->Mixed();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return QtPaint::Q(Button()->Daduz());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        // click() takes the same way as a user's press, so a disabled button does nothing here
        // either.
        if (name == toggleAction() || name == pressAction())
            Button()->click();
    }
};

// Null for anything but a button with the checkbox look, which lets Qt go on to its other
// factories and its standard peer.
QAccessibleInterface* AccessibleFactory(const QString& key, QObject* object) {
    if (key != QLatin1String("daduz::UButton"))
        return nullptr;
    auto* button = dynamic_cast<UButton*>(object);
    if (button && button->Looks().Checkbox)
        return new CheckboxAccessible(button);
    return nullptr;
}

}  // namespace

UButton::UButton(ControlContext& builder, UiDescriptor descriptor, std::string label,
                 std::optional<std::string> icon, QWidget* parent)
    : QAbstractButton(parent),
      builder_(builder),
      builderLifetime_(builder.Lifetime()),
      binding_(builder.Styles(), *this, std::move(descriptor),
               [this](bool remeasure) { Restyle(remeasure); }) {
    // The initialiser of a local static runs once, so the first button installs the factory and
    // later ones do not add it again.
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleFactory);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    SetHeightValue(ButtonRules::kHeight);
    label_ = std::move(label);
    label16_ = QtPaint::Q(label_);
    setAccessibleName(label16_);
    icon_ = std::move(icon);
    binding_.OnJoined([this] { Joined(); });
    SyncTip();
}

// The lifetime token tells whether the context still exists; a button that outlives it must not go
// through builder_.
UButton::~UButton() {
    if (builderLifetime_.expired())
        return;
    if (DensityManager* density = builder_.Density())
        density->ForgetControl(this);
}

std::optional<BoundControl::ButtonState> UButton::Button() const {
    return BoundControl::ButtonState{selected_, PaintState()};
}

void UButton::SetDaduz(std::string label) {
    if (label == label_)
        return;
    label_ = std::move(label);
    // label16_ is the QString form of label_ that measuring and drawing use, so the two have to
    // change together.
    label16_ = QtPaint::Q(label_);
    setAccessibleName(label16_);
    Remeasure();
    updateGeometry();
    SizeText();
    update();
    SyncTip();
}

void UButton::SetIcon(std::optional<std::string> icon) {
    if (icon == icon_)
        return;
    // Swapping one icon for another leaves the size alone. Only gaining or losing one changes
    // HasIcon, on which the size hint depends.
    const bool gainsOrLoses = icon.has_value() != icon_.has_value();
    icon_ = std::move(icon);
    if (gainsOrLoses)
        updateGeometry();
    update();
}

void UButton::SetSelected(bool selected) {
    if (selected == selected_)
        return;
    const bool old = selected_;
    selected_ = selected;
    if (look_.Checkbox && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = old != selected_;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
    SyncRowCaptions();
}

void UButton::SetMixed(bool mixed) {
    if (mixed == mixed_)
        return;
    mixed_ = mixed;
    if (look_.Checkbox && QAccessible::isActive()) {
        QAccessible::State changed;
        // The event names the state bits that changed, not their new values, so the bit is set
        // when the mixed state is cleared as well.
        changed.checkStateMixed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void UButton::SetPrimaryAction(bool primary) {
    primary_ = primary;
    QtWindow::MarkDefault(*this, primary);
}

// Entering the state widens the button if its caption leaves the spinner no room; leaving it gives
// the former width back. That width may be NAN, meaning free: a free button shown 80 wide with a
// working width of 110 is fixed at 110, and SetWidthValue(NAN) later lifts the limit again.
void UButton::SetWorking(bool working) {
    if (working == working_)
        return;
    working_ = working;
    if (working_) {
        if (!workingTimer_) {
            const double ww = WorkingWidth();
            if (CaptionWorking() && width() > 0 && width() < ww) {
                savedWidth_ = width_;
                SetWidthValue(ww);
            }
            workingTimer_ = new QTimer(this);
            // The timer only asks for repaints. Paint takes the spinner's position from the clock,
            // so a late or lost tick does not slow the turning.
            workingTimer_->setInterval(ButtonRules::kWorkingFrameMs);
            connect(workingTimer_, &QTimer::timeout, this,
                    EventGuard::Wrap("working timer", [this](auto&&...) { update(); }));
        }
    } else {
        delete workingTimer_;
        workingTimer_ = nullptr;
        if (savedWidth_) {
            SetWidthValue(*savedWidth_);
            savedWidth_.reset();
        }
    }
    SyncWorkingTimer();
    update();
}

// Has to be called after each change of visibility or of the working state. A button hidden when
// its work begins gets a timer that stays stopped until the button is shown; workingStarts_ counts
// the actual starts.
void UButton::SyncWorkingTimer() {
    if (!workingTimer_)
        return;
    // A hidden button (a closed tab, a hidden panel) is not repainted for nothing.
    const bool shown = isVisible();
    if (shown && !workingTimer_->isActive()) {
        workingTimer_->start();
        ++workingStarts_;
    } else if (!shown && workingTimer_->isActive()) {
        workingTimer_->stop();
    }
}

// Edits the live look and refreshes everything that depends on it: size hint, text height, paint
// and tooltip. Nothing is compared, so a caller that runs often should check first whether its
// values differ, as QuantityContour::Arrange does.
void UButton::ChangeLook(const std::function<void(Look&)>& edit) {
    const bool checkbox = look_.Checkbox;
    edit(look_);
    look_.IconSize = ButtonRules::Sane(look_.IconSize, 14);
    look_.BoxSize = ButtonRules::Sane(look_.BoxSize, 14);
    if (checkbox != look_.Checkbox) {
        // The peer kind follows the look: the cached one goes, the next query makes one.
        if (QAccessibleInterface* peer = QAccessible::queryAccessibleInterface(this))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(peer));
    }
    updateGeometry();
    SizeText();
    update();
    SyncTip();
}

// NAN stands for a free width, and negative or infinite input becomes NAN. NAN never equals
// itself, so two free widths need the isnan test; without it each such call would redo the
// geometry.
void UButton::SetWidthValue(double width) {
    width = std::isfinite(width) && width >= 0 ? width : NAN;
    if ((std::isnan(width) && std::isnan(width_)) || width == width_)
        return;
    width_ = width;
    if (std::isnan(width_)) {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setFixedWidth(QtPaint::Px(width_));
    }
    updateGeometry();
}

void UButton::SetHeightValue(double height) {
    height = std::isfinite(height) && height >= 0 ? height : NAN;
    // The widget's actual height is compared too: if something else has resized the button, the
    // same value is applied once more instead of being taken as already set.
    const bool same = (std::isnan(height) && std::isnan(height_)) || height == height_;
    if (same && (std::isnan(height_) || this->height() == QtPaint::Px(height_)))
        return;
    height_ = height;
    if (std::isnan(height_)) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(QtPaint::Px(height_));
    }
    updateGeometry();
}

void UButton::SetBaseHeight(double height) {
    baseHeight_ = ButtonRules::Sane(height, ButtonRules::kHeight);
}

void UButton::SetMinWidthValue(double width) {
    minWidth_ = ButtonRules::Sane(width, 0);
    updateGeometry();
}

bool UButton::IsIconOnly() const {
    return ButtonRules::IsIconOnly(Descriptor().Family(), look_.DrawsCaption);
}

// WindowInactive needs a QtWindow that is known to be inactive; a button outside such a window
// paints as in an active one.
std::string UButton::PaintState() const {
    const UiDescriptor& d = Descriptor();
    const QtWindow* window = QtWindow::Of(this);
    ButtonRules::PaintInputs in;
    in.Id = d.Id();
    in.Family = d.Family();
    in.Role = d.Role() ? std::string_view(*d.Role()) : std::string_view();
    in.Enabled = isEnabled();
    in.Selected = selected_;
    in.Pressed = isDown();
    in.PointerOver = hover_;
    in.WindowInactive = window && !window->Active();
    return std::string(ButtonRules::PaintState(in));
}

PaintValue UButton::Value(std::string_view part, std::string_view property,
                          std::optional<std::string_view> state) const {
    const std::string now = state ? std::string(*state) : PaintState();
    // Values hold until the appearance system next applies anything (a theme, a draft,
    // a profile): its epochs move then.
    const InterfaceStyles& styles = builder_.Styles();
    const std::array<uint64_t, 3> epoch{styles.PaintEpoch(), styles.ContextEpoch(),
                                        styles.CatalogueEpoch()};
    // The epochs and the theme name together stamp the cache. While a draft preview is on, the
    // cache is emptied at every call, so no value outlives the call that resolved it.
    if (epoch != valuesEpoch_ || styles.Theme() != valuesTheme_ || styles.DraftPreview()) {
        values_.clear();
        valuesEpoch_ = epoch;
        valuesTheme_ = styles.Theme();
    }
    std::string key;
    key.reserve(part.size() + property.size() + now.size() + 2);
    // Part, property and state make up the key, such as "backing|color|normal"; the 2 reserved
    // above is for the separators.
    key.append(part).append(1, '|').append(property).append(1, '|').append(now);
    if (const auto it = values_.find(key); it != values_.end())
        return it->second;
    PaintValue value = styles.Resolve(Descriptor(), part, now, property).Value;
    values_.emplace(std::move(key), value);
    return value;
}

QColor UButton::Color(std::string_view part, std::optional<std::string_view> state) const {
    const PaintValue value = Value(part, "color", state);
    if (!value.Rgba())
        return Qt::transparent;
    return QtDefaults::Color(value);
}

// Measures the caption when it is first needed after being marked invalid. Width is that of the
// widest line and Height the line height times the number of lines, so "One\nTwo" is two lines
// high. Wrapping plays no part here; heightForWidth and Paint measure wrapped text themselves.
const UButton::Caption& UButton::Measured() const {
    if (caption_.Valid)
        return caption_;
    QFont font = QtPaint::ElementFont(builder_.Styles(), Descriptor());
    // A repaint that brought the same font keeps the measured caption.
    if (caption_.Label == label16_ && caption_.Font == font) {
        caption_.Valid = true;
        return caption_;
    }
    ControlTrace::CountMeasure();
    caption_.Font = std::move(font);
    caption_.Label = label16_;
    const QFontMetricsF metrics(caption_.Font);
    double widest = 0;
    qsizetype lines = 0;
    // Splitting an empty label still yields one empty line, so the height is never 0 lines.
    for (const QString& line : label16_.split(QLatin1Char('\n'))) {
        widest = std::max(widest, QtPaint::LineAdvance(metrics, line));
        ++lines;
    }
    caption_.Width = widest;
    caption_.LineHeight = metrics.height();
    caption_.Height = caption_.LineHeight * static_cast<double>(lines);
    caption_.Valid = true;
    return caption_;
}

QFont UButton::CaptionFont() const {
    return Measured().Font;
}

// True when the spinner can stand beside the caption: there has to be a drawn text, and no icon in
// that place.
bool UButton::CaptionWorking() const {
    return look_.DrawsCaption && !icon_ && !label_.empty();
}

double UButton::WorkingRadius() const {
    return ButtonRules::WorkingRadius(height());
}

double UButton::WorkingWidth() const {
    return ButtonRules::WorkingWidth(CaptionWidth(), height());
}

double UButton::CaptionWidth() const {
    return Measured().Width;
}

double UButton::CaptionHeight() const {
    return Measured().Height;
}

// Notices a height that was fixed from outside through setFixedHeight: minimum and maximum are
// equal, yet differ from the height set here. It becomes the base height as well, so that SizeText
// works from it instead of putting the old height back.
void UButton::AdoptFixedHeight() {
    const int fixed = minimumHeight();
    if (fixed != maximumHeight() || (!std::isnan(height_) && fixed == QtPaint::Px(height_)))
        return;
    height_ = fixed;
    baseHeight_ = fixed;
}

void UButton::SizeText() {
    AdoptFixedHeight();
    const UiDescriptor& d = Descriptor();
    ButtonRules::HeightInputs in;
    in.Id = d.Id();
    in.Family = d.Family();
    in.Role = d.Role() ? std::string_view(*d.Role()) : std::string_view();
    in.IconOnly = IsIconOnly();
    in.HasIcon = icon_.has_value();
    in.HasIconCaption = look_.IconCaption.has_value();
    in.BaseCaptured = baseCaptured_;
    in.HasFontPart = d.FindPart("font") != nullptr;
    in.CompactWindow = builder_.Styles().CompactWindow(d.Window());
    in.LargeHits = builder_.Density() && builder_.Density()->LargeHits();
    in.BaseHeight = baseHeight_;
    // The caption is measured only where it can count; an icon-only button, or one without a font
    // part, passes 0 and is spared the font lookup.
    in.CaptionHeight = in.IconOnly || !in.HasFontPart ? 0 : CaptionHeight();
    if (const std::optional<double> h = ButtonRules::Height(in))
        SetHeightValue(*h);
}

// The base height is captured only the first time; later calls just refresh tooltip, size and
// paint. The density manager gets the current sizes through the callback, and its answer replaces
// the base height only if it is finite.
void UButton::Joined() {
    SyncTip();
    if (!baseCaptured_) {
        AdoptFixedHeight();
        if (DensityManager* density = builder_.Density()) {
            const DensityBaseline base = density->Original(this, [this] {
                DensityBaseline now;
                now.H = height_;
                now.W = width_;
                now.Min = 0;
                now.Art = look_.IconSize;
                now.Slot = look_.IconSlot;
                return now;
            });
            if (std::isfinite(base.H))
                baseHeight_ = base.H;
        }
        // Set before SizeText, which hands this flag to the height rules.
        baseCaptured_ = true;
    }
    SizeText();
    update();
}

// `remeasure` governs only the work on the geometry. The cached values go in either case, since a
// change of colour alone makes them stale too.
void UButton::Restyle(bool remeasure) {
    // Fonts are appearance values too: any repaint the appearance system asks for may
    // bring new ones.
    Remeasure();
    values_.clear();
    if (remeasure) {
        const QSize before = sizeHint();
        SizeText();
        if (sizeHint() != before)
            updateGeometry();
    }
    update();
    SyncRowCaptions();
}

// Captions and accessories inside a row or tab are widgets of their own and are not told when the
// button around them is hovered, pressed or selected, so the button refreshes them. Other families
// return before the search through the children.
void UButton::SyncRowCaptions() {
    const std::string& family = Descriptor().Family();
    if (family != "row" && family != "tab")
        return;
    for (QWidget* child : findChildren<QWidget*>()) {
        auto* label = dynamic_cast<UDaduz*>(child);
        if (label && label->Bound().Descriptor().Family() == "rowCaption")
            label->Apply(false);
    }
    for (UButton* child : findChildren<UButton*>()) {
        if (child->Descriptor().RoleIs("rowAccessory"))
            child->update();
    }
}

// A tip is offered only where the label cannot be read on the button itself: the caption is cut,
// or only an icon is drawn.
void UButton::SyncTip() {
    const bool show = !label_.empty() && (captionCut_ || IsIconOnly());
    tip_ = show ? std::optional<std::string>(label_) : std::nullopt;
}

// Paint calls this each time it draws a one-line caption. The comparison keeps it from posting an
// item per repaint; only a change gets through.
void UButton::NoteCaptionCut(bool cut) {
    if (cut == captionCut_)
        return;
    captionCut_ = cut;
    // Not during drawing: posted.
    QMetaObject::invokeMethod(
        this, EventGuard::Wrap("button tip", [this] { SyncTip(); }), Qt::QueuedConnection);
}

QSize UButton::sizeHint() const {
    ButtonRules::MeasureInputs in;
    in.IconOnly = IsIconOnly();
    in.HasIcon = icon_.has_value();
    in.MultiLine = look_.MultiLine;
    in.FillsWidth = look_.FillsWidth;
    in.Dropdown = look_.Dropdown;
    in.CenterCaption = look_.CenterCaption;
    in.Checkbox = look_.Checkbox;
    in.Width = width_;
    in.MinWidth = minWidth_;
    in.LeadInset = look_.LeadInset;
    in.EndInset = look_.EndInset;
    in.BoxTextX = look_.BoxTextX;
    in.CaptionWidth = in.IconOnly ? 0 : CaptionWidth();
    const double w = ButtonRules::Width(in, kInf);
    const double h = std::isnan(height_) ? baseHeight_ : height_;
    // Width is rounded up, so a caption needing 71.2 pixels gets 72 and is not cut for a fraction.
    // A free height falls back to the base height.
    return {QtPaint::Px(std::ceil(w)), QtPaint::Px(h)};
}

// A minimum of 0 lets a layout squeeze a button that fills its width below the width of its
// caption; Paint then cuts the text.
QSize UButton::minimumSizeHint() const {
    if (look_.FillsWidth)
        return {0, sizeHint().height()};
    return sizeHint();
}

bool UButton::hasHeightForWidth() const {
    return look_.MultiLine && !IsIconOnly();
}

// A width set through SetWidthValue wins over the one offered. The wrapped text is rounded up and
// gets 10 pixels on top: 33.2 becomes 34 + 10 = 44, unless the minimum height is larger.
int UButton::heightForWidth(int width) const {
    if (!hasHeightForWidth())
        return QAbstractButton::heightForWidth(width);
    ButtonRules::MeasureInputs in;
    in.MultiLine = true;
    in.Dropdown = look_.Dropdown;
    in.LeadInset = look_.LeadInset;
    const double limit = ButtonRules::MultiLineCaptionWidth(in, std::isnan(width_) ? width : width_);
    const QFontMetricsF metrics(CaptionFont());
    // The huge height leaves the text room to wrap, so only `limit` decides where lines break.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, limit, 1e6), Qt::TextWordWrap, label16_);
    return QtPaint::Px(std::max(minimumHeight() * 1.0, std::ceil(box.height()) + 10));
}

void UButton::paintEvent(QPaintEvent*) {
    EventGuard::Run("button paint", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint(painter);
    });
}

// Draws from back to front, so the order of the steps decides what covers what. The state is read
// once at the top, which keeps the parts of one paint in agreement. The painter is saved before
// the clip, so each early return has to restore it first.
void UButton::Paint(QPainter& painter) {
    const UiDescriptor& d = Descriptor();
    const std::string& id = d.Id();
    const std::string& family = d.Family();
    const std::string_view role = d.Role() ? std::string_view(*d.Role()) : std::string_view();
    const std::string theme = builder_.Styles().Theme();
    const std::string_view iconTheme = theme == "Dark" ? "dark" : "light";
    const double W = width();
    const double H = height();
    const std::string state = PaintState();
    const bool enabled = isEnabled();
    const bool editorWindow = d.Window() == "editor";
    auto color = [&](std::string_view part) { return Color(part, state); };
    // The result can be empty when the value holds no flag, and the place of use picks the
    // default: a backing is drawn, a border or a text backing is not.
    auto flag = [&](std::string_view part) {
        return Value(part, "visible", state).Flag();
    };
    auto pen = [](const QColor& c, double width) {
        QPen p(c, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setMiterLimit(10);
        return p;
    };

    // 1. The whole bounds take pointer input (hitButton answers for all of it).
    // 2. Clip.
    painter.save();
    if (look_.Clip)
        painter.setClipPath(QtPaint::Rounded(*look_.Clip, look_.ClipRadius));
    // 3. Backing rectangle.
    QRectF R(0, 0, W, H);
    if (!std::isnan(look_.BackingHeight)) {
        // Centres a lower backing in the button. With H at 40 and BackingHeight at 28 it covers 6
        // to 34, then 6.5 to 33.5 after the half-pixel inset. A value above H is held to the full
        // height.
        const double bh = std::max(look_.BackingHeight, 0.0);
        R = QRectF(0, std::max((H - bh) / 2, 0.0), W, std::min(H, bh));
    }
    R.adjust(0.5, 0.5, -0.5, -0.5);
    // 4.–7. Radius.
    double r = ButtonRules::DefaultRadius(id, family, role, look_.InsetRow);
    // With a clip, the clip path gives the shape. The backing then fills the whole bounds, without
    // the half-pixel inset, and its own radius is set to 0 below; otherwise gaps would show along
    // the clipped edge.
    if (look_.Clip)
        R = QRectF(0, 0, W, H);
    if (look_.InsetRow) {
        const double i = ButtonRules::InsetRowInset(id);
        R = QRectF(R.x() + i, R.y(), std::max(R.width() - 2 * i, 0.0), R.height());
    }
    if (!std::isnan(look_.Radius))
        r = std::max(look_.Radius, 0.0);
    if (look_.Clip)
        r = 0;
    // 8.
    const bool backingVisible = flag("backing").value_or(true);

    // 9. The favourite star draws only itself.
    if (icon_ && *icon_ == "favorite-active") {
        if (hover_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QtPaint::Token("Hover", theme));
            painter.drawPath(QtPaint::Rounded(R, 6));
        }
        QFont star = font();
        // The star is drawn 3 pixels larger than the icon size, but at least 15: 14 gives 17, and
        // 10 gives 15 rather than 13.
        star.setPixelSize(QtPaint::Px(std::max(look_.IconSize + 3, 15.0)));
        painter.setFont(star);
        painter.setPen(QColor(0xF2, 0xB7, 0x05));
        const QFontMetricsF metrics(star);
        const QString text = QStringLiteral("\u2605");
        const double tw = metrics.horizontalAdvance(text);
        // drawText with a point takes the baseline, so the ascent is added to the top of the
        // centred line.
        painter.drawText(QPointF((W - tw) / 2, (H - metrics.height()) / 2 + metrics.ascent()),
                         text);
        painter.restore();
        return;
    }
    // 10. Field look.
    if (look_.FieldLook) {
        const QColor line = ShowsKeyboardFocus() ? Color("focus", "focus")
                                                 : QtPaint::Token("FieldLine", theme);
        // A swatch colour wins over the hover fill, so the colour shown does not change under the
        // pointer.
        const QColor fill = look_.Swatch ? *look_.Swatch
                            : hover_ && enabled ? QtPaint::Token("Hover", theme)
                                                : QtPaint::Token("Field", theme);
        painter.setPen(pen(line, 1));
        painter.setBrush(fill);
        painter.drawPath(QtPaint::Rounded(R, 6));
        // A field with a swatch ends here, without caption or chevron; one without a swatch goes
        // on to the later steps.
        if (look_.Swatch) {
            painter.restore();
            return;
        }
    }
    // 11. Backing.
    if (!look_.FieldLook && backingVisible && !look_.Checkbox && !look_.NoBacking) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color("backing"));
        if (look_.CornerRadii)
            painter.drawPath(QtPaint::Rounded(QRectF(0, 0, W, H), *look_.CornerRadii));
        else
            painter.drawPath(QtPaint::Rounded(R, r));
    }
    // 12. Border.
    if (!look_.FieldLook && !look_.Flat && !look_.Checkbox && d.FindPart("border") &&
        flag("border").value_or(false)) {
        painter.setPen(pen(color("border"), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(QtPaint::Rounded(R, r));
    }
    // 13. Focus ring.
    if (!look_.FieldLook && ShowsKeyboardFocus() && !look_.Flat && !look_.FillsWidth) {
        // A Flat button has neither border nor ring of its own. The steppers of a QuantityContour
        // are such buttons, and there the contour's outline layer draws both around the whole
        // control.
        painter.setPen(pen(Color("focus", "focus"), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(QtPaint::Rounded(R.adjusted(1, 1, -1, -1), r));
    }
    // 14. Checkbox.
    if (look_.Checkbox) {
        const double box = look_.BoxSize;
        // Without a caption the box is centred: a 14-pixel box in a button 20 wide starts at 3.
        const double bx = look_.DrawsCaption ? look_.BoxX : (W - box) / 2;
        const QRectF boxRect(bx, (H - box) / 2, box, box);
        QColor fill = Qt::transparent;
        if (selected_) {
            // In the "inactive" state a checked box takes the fill of "selected", so it still
            // reads as checked in a window that is not active.
            fill = Color("backing", state == "inactive" ? "selected" : state);
        } else if (id.starts_with("sheets.pages.items.") || id == "sheets.pages.cutLines") {
            // These unchecked boxes borrow the normal backing of a numeric field by resolving a
            // changed copy of the descriptor. The button's own descriptor stays as it is, and the
            // lookup goes past the value cache.
            const UiDescriptor numeric = d.WithFamily("field").WithRole("numericField");
            const PaintValue v =
                builder_.Styles().Resolve(numeric, "backing", "normal", "color").Value;
            if (v.Rgba())
                fill = QtDefaults::Color(v);
        }
        painter.setBrush(fill);
        painter.setPen(pen(color("border"), 1));
        painter.drawPath(QtPaint::Rounded(boxRect, 3));
        // selected_ picks the colour first, while mixed_ picks the shape below, so a box with both
        // set shows a white dash.
        const std::optional<QColor> mark = selected_ ? std::optional<QColor>(QColor(Qt::white))
                                           : mixed_  ? std::optional<QColor>(color("text"))
                                                     : std::nullopt;
        if (mark) {
            painter.setPen(pen(*mark, 1.5));
            painter.setBrush(Qt::NoBrush);
            if (mixed_) {
                // The ends at 3 and 11 lie evenly about 7, the middle of a 14-pixel box.
                painter.drawLine(QPointF(bx + 3, H / 2), QPointF(bx + 11, H / 2));
            } else {
                painter.drawLine(QPointF(bx + 3, H / 2), QPointF(bx + 6, H / 2 + 3));
                painter.drawLine(QPointF(bx + 6, H / 2 + 3), QPointF(bx + 11, H / 2 - 3));
            }
        }
    }
    // 15. Dropdown chevron.
    if (look_.Dropdown) {
        // The chevron spans W - 15 to W - 9 and so stays inside the 24 pixels that the caption
        // step keeps free for it.
        const double c = W - 12;
        painter.setPen(pen(color("text"), 1));
        painter.drawLine(QPointF(c - 3, H / 2 - 2), QPointF(c, H / 2 + 1));
        painter.drawLine(QPointF(c, H / 2 + 1), QPointF(c + 3, H / 2 - 2));
    }
    // 16. Swatch.
    if (look_.Swatch && !look_.FieldLook) {
        painter.setPen(pen(QColor(0x80, 0x80, 0x80), 1));
        painter.setBrush(*look_.Swatch);
        painter.drawPath(
            QtPaint::Rounded(QRectF(8, 6, std::max(W - 16, 8.0), std::max(H - 12, 8.0)), 3));
    }
    // 17. Icon position and the centred group.
    const bool iconOnly = IsIconOnly();
    // With no slot set, the slot is as wide as the icon. A wider one centres the icon and lines up
    // captions beside icons of different sizes: inset 10, slot 20 and icon 14 put the icon at 13
    // and leave the caption's start tied to the slot.
    const double slot = std::isnan(look_.IconSlot) ? look_.IconSize : look_.IconSlot;
    double iconX = iconOnly ? (W - look_.IconSize) / 2
                            : look_.LeadInset + (slot - look_.IconSize) / 2;
    const QFont captionFont = CaptionFont();
    // Font metrics cost a font-engine lookup: made only for a caption that is drawn.
    std::optional<QFontMetricsF> metricsHolder;
    auto metricsOf = [&]() -> const QFontMetricsF& {
        if (!metricsHolder)
            metricsHolder.emplace(captionFont);
        return *metricsHolder;
    };
    const double cw = CaptionWidth();
    std::optional<double> groupX;
    double groupMax = 0;
    if (look_.CenterGroup && !iconOnly && look_.DrawsCaption && icon_) {
        // Centres icon, gap and caption as one block. With W 120, inset 10, slot and icon 14, gap
        // 6 and a caption of 40, groupMax is 80 and start is 30: the icon stands at 30, the text
        // at 50, and 30 pixels stay free on the right. A caption wider than groupMax is cut to it.
        groupMax = std::max(W - 2 * look_.LeadInset - slot - look_.IconGap, 1.0);
        const double t = std::min(cw, groupMax);
        const double start = (W - t - slot - look_.IconGap) / 2;
        if (look_.IconAfter) {
            groupX = start;
            iconX = start + t + look_.IconGap + (slot - look_.IconSize) / 2;
        } else {
            iconX = start + (slot - look_.IconSize) / 2;
            groupX = start + slot + look_.IconGap;
        }
    }
    // An explicit position overrides both the slot and the centred group.
    if (!std::isnan(look_.IconX))
        iconX = look_.IconX;
    // 18. Icon caption.
    const bool iconCaption = look_.IconCaption && iconOnly && icon_;
    // Only an icon caption pays for its small font.
    std::optional<QFont> smallFont;
    std::optional<QFontMetricsF> smallMetrics;
    if (iconCaption) {
        smallFont = captionFont;
        smallFont->setWeight(QFont::Normal);
        smallFont->setItalic(false);
        smallFont->setPixelSize(11);
        smallMetrics.emplace(*smallFont);
    }
    const double smallHeight = iconCaption ? smallMetrics->height() : 0;
    // 19. Icon.
    if (icon_) {
        // Icon and small caption are centred as one block with 3 pixels between them: H 48, icon
        // 20 and text 13 give a top of 6. Without the caption the icon is centred alone.
        const double iconY = iconCaption
                                 ? std::max((H - look_.IconSize - 3 - smallHeight) / 2, 0.0)
                                 : (H - look_.IconSize) / 2;
        if (iconCaption) {
            painter.save();
            painter.setOpacity(enabled || editorWindow ? 1 : 0.4);
            painter.setFont(*smallFont);
            painter.setPen(color("icon"));
            const QString shown = smallMetrics->elidedText(QtPaint::Q(*look_.IconCaption),
                                                          Qt::ElideRight, W + 12);
            painter.drawText(QRectF(-6, iconY + look_.IconSize + 3, W + 12, smallHeight),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
            painter.restore();
        }
        // The order of the tests matters. A disabled icon in the editor window stays at full
        // strength whatever else holds; a DimIcon callback comes next and takes the place of the
        // usual 0.4 for disabled icons.
        double opacity;
        if (!enabled && editorWindow)
            opacity = 1;
        else if (look_.DimIcon)
            opacity = isDown() || look_.DimIcon() ? 0.5 : 1;
        else
            opacity = enabled ? 1 : 0.4;
        // With DimIcon a disabled icon outside the editor window keeps the normal ink and leaves
        // the fading to the opacity above.
        const bool normalColour = look_.DimIcon && state == "disabled" && !editorWindow;
        const QColor ink = Color("icon", normalColour ? std::string("normal") : state);
        const QRectF box(iconX, iconY, look_.IconSize, look_.IconSize);
        if (look_.MirrorIcon) {
            painter.save();
            // Mirrors about the icon's own centre: x becomes twice the centre minus x, so with the
            // centre at 20 a point at 14 lands at 26. Scaling alone would flip the icon out of its
            // box.
            painter.translate(box.center().x() * 2, 0);
            painter.scale(-1, 1);
        }
        QtPaint::Icon(painter, iconTheme, *icon_, ink, opacity, box);
        if (look_.MirrorIcon)
            painter.restore();
    }
    // 20. Caption.
    if (!iconOnly && look_.DrawsCaption && !label_.empty()) {
        // The first case that applies wins. A centred caption never starts left of its inset, or
        // of 36 beside an icon: with W 100, a text of 96 and an inset of 10, the centre would give
        // 2 and the caption starts at 10.
        double x;
        if (groupX)
            x = *groupX;
        else if (look_.CenterCaption)
            x = std::max(icon_ ? 36.0 : look_.LeadInset, (W - cw) / 2);
        else if (look_.Checkbox)
            x = look_.BoxTextX;
        else if (icon_)
            x = look_.LeadInset + slot + look_.IconGap;
        else
            x = look_.LeadInset;
        // The width kept free to the right of the caption. Whatever stands there decides it, an
        // accessory before the chevron; a centred group has already allowed for its margins in
        // groupMax.
        double reserve;
        if (look_.Accessory)
            reserve = look_.Accessory->width() + look_.Accessory->contentsMargins().right();
        else if (look_.Dropdown)
            reserve = 24;
        else if (look_.InsetRow)
            reserve = 10;
        else
            reserve = std::min(look_.EndInset, 8.0);
        const double maxWidth = groupX ? groupMax : std::max(W - x - reserve, 1.0);
        const bool twoLines =
            id == "appearance.catalogue.elements" || id == "appearance.catalogue.groups";
        QString shown;
        double captionHeight;
        int flags = Qt::AlignLeft | Qt::AlignTop;
        if (look_.MultiLine || twoLines) {
            flags |= Qt::TextWordWrap;
            const QRectF box =
                metricsOf().boundingRect(QRectF(0, 0, maxWidth, 1e6), flags, label16_);
            // The height serves only to centre the text. For the two catalogue captions it is
            // capped at two lines, so a longer text does not push the first line up further.
            captionHeight = box.height();
            if (twoLines)
                captionHeight = std::min(captionHeight, Measured().LineHeight * 2);
            shown = label16_;
        } else {
            // One line: the first line of the label, cut between graphemes with "…".
            const qsizetype feed = label16_.indexOf(QLatin1Char('\n'));
            const QString first = feed < 0 ? label16_ : label16_.left(feed);
            // The cut is kept for its width, label and font: repaints on hover and press
            // do not walk the graphemes again, and a caption that fits never does.
            if (!cut_ || cut_->Width != maxWidth || cut_->Line != first || cut_->Font != captionFont) {
                TruncatingText::Shown made{U16(first), false};
                const QFontMetricsF& metrics = metricsOf();
                if (QtPaint::LineAdvance(metrics, first) > maxWidth)
                    made = TruncatingText::Cut(U16(first), maxWidth, [&](std::u16string_view piece) {
                        return metrics.horizontalAdvance(Q16(piece));
                    });
                cut_ = CutCaption{maxWidth, first, captionFont, std::move(made)};
            }
            TruncatingText::Shown cut = cut_->Shown;
            // Further lines of the label are not drawn, and the ellipsis says so even if the first
            // line fits: "Save\nas" is shown as "Save…". It is added to a copy, so the cached cut
            // stays as it was made; a line already cut gets no second mark.
            if (feed >= 0 && !cut.Cut) {
                cut.Text += TruncatingText::kEllipsis;
                cut.Cut = true;
            }
            shown = Q16(cut.Text);
            captionHeight = Measured().LineHeight;
            flags |= Qt::TextSingleLine;
            // Reported when the caption fits as well, so the tip goes away once the button is wide
            // enough again.
            NoteCaptionCut(cw > maxWidth || cut.Cut);
        }
        const double y = std::max((H - captionHeight) / 2, 0.0);
        if (const PartContract* backing = d.FindPart("textBacking");
            backing && flag("textBacking").value_or(false)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color("backing"));
            painter.drawRect(QRectF(x, y, std::min(cw, maxWidth), captionHeight));
        }
        painter.setFont(captionFont);
        painter.setPen(color("text"));
        if (flags & Qt::TextSingleLine) {
            // One shaped line kept between paints: hover and press repaint without shaping.
            if (!staticCaption_ || staticCaption_->text() != shown || staticFont_ != captionFont) {
                staticCaption_.emplace(shown);
                staticCaption_->setTextFormat(Qt::PlainText);
                staticCaption_->setPerformanceHint(QStaticText::AggressiveCaching);
                // Prepared with the very font that the painter uses below; with another one Qt
                // would lay the text out again while drawing.
                staticCaption_->prepare(QTransform(), captionFont);
                staticFont_ = captionFont;
            }
            painter.drawStaticText(QPointF(x, y), *staticCaption_);
        } else {
            painter.drawText(QRectF(x, y, maxWidth, captionHeight), flags | Qt::TextDontClip,
                             shown);
        }
    }
    // 21. Working spinner.
    if (working_) {
        const QtWindow* window = QtWindow::Of(this);
        // The spinner is left out while a native panel is open or the window is inactive. working_
        // and the timer stay as they are, so a later repaint brings it back.
        const bool suppressed = builder_.Context().NativePanelCount() > 0 ||
                                (window && !window->Active());
        if (!suppressed) {
            const double radius = WorkingRadius();
            const bool dark = theme == "Dark";
            const bool primary = role == "primary";
            const int64_t now = builder_.Clock().Now();
            bool drawn = false;
            if (CaptionWorking()) {
                // Puts the spinner left of the centred caption with 6 pixels between them,
                // provided at least 2 stay free at the edge. For a text of 60 and a radius of 7, W
                // 120 gives a centre of 17 and a left edge at 10, which fits; W 80 gives -3, and
                // the centred form below is used.
                const double x = (W - cw) / 2 - 6 - radius;
                if (x - radius >= 2) {
                    QtPaint::Spin(painter, dark, primary, x, H / 2, radius, 1.8, now);
                    drawn = true;
                }
            }
            if (!drawn) {
                // The backing colour at 0.8 opacity fades what was drawn so far, so the spinner in
                // the middle stands out from the caption or icon beneath it.
                painter.save();
                painter.setOpacity(0.8);
                painter.setPen(Qt::NoPen);
                painter.setBrush(color("backing"));
                painter.drawPath(QtPaint::Rounded(QRectF(1, 1, W - 2, H - 2), 6));
                painter.restore();
                QtPaint::Spin(painter, dark, primary, W / 2, H / 2, radius, 1.8, now);
            }
        }
    }
    // 22.
    painter.restore();
}

void UButton::focusInEvent(QFocusEvent* event) {
    // Only Tab and Shift+Tab count as keyboard focus. Any other reason is recorded as pointer
    // focus, a plain setFocus() from code included.
    pointerFocus_ =
        !(event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason);
    QAbstractButton::focusInEvent(event);
    update();
}

void UButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

// A focused button takes a plain Enter itself, as a press (its click gate still decides);
// the window's default button is pressed only when no button has the focus.
void UButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that one is masked out before the test
    // for no modifiers. Repeats from a held key go to the base class and do not click again.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isEnabled() &&
        !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void UButton::mousePressEvent(QMouseEvent* event) {
    EventGuard::Run("button press", [&] {
        if (tracing_)
            Trace("press", event);
        // With manual capture the base class never sees the press: the button does not go down by
        // itself, and the ignored event passes on to the parent widget.
        if (!look_.ManualPointerCapture)
            QAbstractButton::mousePressEvent(event);
        else
            event->ignore();
        // A press on a button that already has the focus brings no focusInEvent, so pointer use is
        // recorded here as well.
        pointerFocus_ = true;
        update();
        SyncRowCaptions();
    });
}

void UButton::mouseReleaseEvent(QMouseEvent* event) {
    EventGuard::Run("button release", [&] {
        // Traced before the base class handles the release, so IsPressed in the record is still
        // the state from before it.
        if (tracing_)
            Trace("release", event);
        if (!look_.ManualPointerCapture)
            QAbstractButton::mouseReleaseEvent(event);
        else
            event->ignore();
        SyncRowCaptions();
    });
}

void UButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_ = true;
    update();
    SyncRowCaptions();
}

void UButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_ = false;
    update();
    SyncRowCaptions();
}

void UButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Both the enabled flag and the window's activity feed PaintState, and a change of either
    // calls for new colours here and in the row's captions.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ActivationChange)
        EventGuard::Run("button change", [&] {
            update();
            SyncRowCaptions();
        });
}

void UButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    SyncWorkingTimer();
}

void UButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    SyncWorkingTimer();
}

bool UButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Tooltips are answered here from tip_ and not from Qt's toolTip property. With no tip,
        // one still showing is hidden.
        if (tip_)
            QToolTip::showText(help->globalPos(), QtPaint::PlainTip(QtPaint::Q(*tip_)), this);
        else
            QToolTip::hideText();
        return true;
    }
    // The visibility of an ancestor decides the timer too.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        SyncWorkingTimer();
    return QAbstractButton::event(event);
}

bool UButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

// Call it once per button: each call connects a further click handler, and tracing_ is not cleared
// again here.
void UButton::TraceLayerPointer() {
    tracing_ = true;
    connect(this, &QAbstractButton::clicked, this, EventGuard::Wrap("layer trace", [this](bool) {
                if (!builder_.Context().TakeLayerTrace())
                    return;
                UiTraceRecord record;
                record.Set("kind", "layer-click-evidence")
                    .Set("owner", Descriptor().Id())
                    .Set("source", ControlTrace::OwnerName(this))
                    .Set("Handled", false)
                    .Set("IsFocused", hasFocus());
                UiMeasurement::Write(record);
            }));
}

void UButton::Trace(std::string_view phase, QMouseEvent* event) {
    // Asked before anything is gathered, so without a granted trace an event costs no more than
    // this test.
    if (!builder_.Context().TakeLayerTrace())
        return;
    const QPointF at = event->position();
    UiTraceRecord record;
    record.Set("kind", "layer-pointer-evidence")
        .Set("phase", phase)
        .Set("owner", Descriptor().Id())
        .Set("source", ControlTrace::OwnerName(this))
        .Set("route", "Direct")
        .Set("Handled", false)
        .Set("point", fmt::format("{}, {}", at.x(), at.y()))
        .Set("bounds", fmt::format("{}, {}, {}, {}", x(), y(), width(), height()));
    if (QWidget* top = window(); top && QtWindow::Of(this)) {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        record.Set("screenOrigin", fmt::format("{}, {}", origin.x(), origin.y()))
            .Set("renderScaling", top->devicePixelRatioF());
    }
    record.Set("captured", ControlTrace::OwnerName(QWidget::mouseGrabber()));
    std::string hits;
    // Candidates are looked up from the window down, with the point mapped to its coordinates;
    // outside a QtWindow the list stays empty.
    if (QWidget* top = QtWindow::Of(this)) {
        for (const std::string& hit : ControlTrace::PickCandidates(top, mapTo(top, at)))
            hits += (hits.empty() ? "" : ", ") + hit;
    }
    record.Set("hit", hits)
        .Set("IsFocused", hasFocus())
        .Set("IsPressed", isDown())
        .Set("ManualPointerCapture", look_.ManualPointerCapture)
        .Set("method",
             "explicit one-use own fixture request; public local routed input/visual hit test; no "
             "OS hooks");
    UiMeasurement::Write(record);
}

}  // namespace daduz
