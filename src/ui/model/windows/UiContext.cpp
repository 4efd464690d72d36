/*
 * Holds the window rules that need no toolkit: element descriptions, window registration, screen
 * fit, Enter and click decisions, and the switch for layer tracing. The constructor settles
 * tracing from a request file, and TakeLayerTrace then spends a budget. Native panels raise a
 * shared count for as long as their scope lives, and both DefaultButton and Decide consult that
 * count and the picker state before letting a button act.
 */
#include "ui/model/windows/UiContext.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/base/Errors.h"
#include "core/base/FaultHook.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/document/Program.h"
#include "core/storage/Paths.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/text/TextUnits.h"
#include "ui/model/appearance/UiContracts.h"
#include "ui/model/windows/WindowPlacementValue.h"

namespace daduz {

namespace {

// Trims whole code points from both ends, since white space may take several bytes; bytes that do
// not decode end the trimming and are kept.
std::string_view TrimWhiteSpace(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        char32_t c = 0;
        const size_t n = Utf8::Decode(text, start, c);
        if (n == 0 || !TextScan::IsWhiteSpace(c))
            break;
        start += n;
    }
    size_t end = text.size();
    while (end > start) {
        // Step back to the start of the last code point.
        size_t begin = end - 1;
        // Continuation bytes have the form 10xxxxxx. For a no-break space, C2 A0, the step goes
        // from A0 back to C2.
        while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80)
            --begin;
        char32_t c = 0;
        const size_t n = Utf8::Decode(text, begin, c);
        // The decoded length must cover exactly the bytes stepped over; otherwise the tail is
        // malformed and stays.
        if (n != end - begin || !TextScan::IsWhiteSpace(c))
            break;
        end = begin;
    }
    return text.substr(start, end - start);
}

// Hands over a factory, so the exception is built only when a failure calls for it.
Paths::Failure Bad() {
    return [] { return std::make_exception_ptr(InvalidDataError(UiContext::kBadLayerRequest)); };
}

}  // namespace

std::string UiContext::CleanName(std::string_view name) {
    std::string clean(name);
    // Replacing single bytes is sound in UTF-8, where these two values never occur inside a longer
    // sequence. A CR LF pair becomes two spaces.
    for (char& c : clean) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return TextUnits::Cut(clean, kNameLimit);
}

UiDescriptor UiContext::Describe(std::string_view id, std::string_view name,
                                 std::string_view family, std::string_view role,
                                 const UiDescriptor* parent, bool icon, bool borderless,
                                 bool layout) {
    // With no dot, find returns npos and substr keeps the whole id; "main.save" gives "main".
    const std::string_view window = id.substr(0, id.find('.'));
    std::optional<std::string> parentId;
    if (parent)
        parentId = parent->Id();
    return UiDescriptor(std::string(id), std::string(window), CleanName(name), std::string(family),
                        std::string(role), parentId, parentId,
                        UiContracts::For(family, icon, borderless, layout));
}

std::string UiContext::LayerRequestPath() {
    return Paths::At("runtime/temp/layer-pointer-" + std::to_string(Program::kBuildNumber) +
                     ".request");
}

UiContext::UiContext() {
    const std::string path = LayerRequestPath();
    const std::optional<std::string> request =
        Paths::ReadBounded(path, kLayerRequestLimit, Bad(), Bad(), {}, true);
    if (!request)
        return;
    // White space around the number is tolerated, such as a final line feed. Throwing before the
    // removal leaves the file in place.
    if (TrimWhiteSpace(*request) != std::to_string(Program::kBuildNumber))
        throw InvalidDataError(kBadLayerRequest);
    // A request that cannot be deleted would be used again by the next run: tracing stays
    // off instead.
    std::error_code error;
    // remove returns false without an error when the file is already gone, so tracing starts only
    // in the run that really deleted it.
    if (std::filesystem::remove(path, error) && !error)
        layerTraceOn_ = true;
}

void UiContext::Window(UiWindow& window, std::string id, bool /*titleBar*/) {
    // Runs before the new window is touched, so a refusal leaves it without tag or registration. A
    // hidden window with the same id does not block.
    for (UiWindow* open : OpenWindows()) {
        if (open->Tag() == id && open->Visible()) {
            open->Activate();
            throw std::logic_error(kAlreadyOpen);
        }
    }
    // The tag is what the loop above compares for later windows. It is set from a copy, as the id
    // is moved away below.
    window.SetTag(id);
    Add(window);
    AdditionalWindows::Register(window, *this, std::move(id));
    // The handler keeps a pointer to this context, which therefore has to outlive the closing of
    // its windows.
    window.OnClosed([this](UiWindow& closed, const std::any&) {
        EndPicker("window-destroyed");
        Remove(&closed);
    });
    window.OnOpened([](UiWindow& opened) { AdditionalWindows::Centre(opened); });
}

bool UiContext::TakeLayerTrace() {
    if (!layerTraceOn_)
        return false;
    // Tested before the decrement, so 128 calls succeed and the next fails. The counter goes on
    // below zero and stops at INT32_MIN, because signed overflow is undefined.
    const bool allowed = layerTraceBudget_ > 0;
    if (layerTraceBudget_ > INT32_MIN)
        --layerTraceBudget_;
    return allowed;
}

bool UiContext::DarkVariant(std::string_view theme) {
    return theme == "Dark";
}

UiContext::WindowSizes UiContext::ScreenFit(std::string_view windowId, const WindowSizes& sizes,
                                            const std::optional<UiScreen>& screen) {
    if (WindowPlacementValue::Kept(windowId) || !screen)
        return sizes;
    // The working area is in the window's own units; a screen too small for the title
    // allowance still leaves a window one pixel high, never a negative size.
    const double width = std::max<double>(screen->WorkingArea.Width, 1);
    const double height = std::max<double>(screen->WorkingArea.Height - 36.0, 1);
    // Sizes only shrink: with a working height of 900 the limit is 864, so 1000 becomes 864 and
    // 500 stays.
    auto smaller = [](double value, double limit) {
        return std::isnan(value) ? value : std::min(value, limit);
    };
    WindowSizes out;
    out.MinWidth = smaller(sizes.MinWidth, width);
    out.MinHeight = smaller(sizes.MinHeight, height);
    out.Width = smaller(sizes.Width, width);
    out.Height = smaller(sizes.Height, height);
    return out;
}

std::optional<size_t> UiContext::DefaultButton(const EnterKey& key,
                                               const std::vector<ButtonState>& buttons) const {
    return DefaultButton(this, key, buttons);
}

std::optional<size_t> UiContext::DefaultButton(const WindowSet* context, const EnterKey& key,
                                               const std::vector<ButtonState>& buttons) {
    const bool blocked = context && (context->NativePanelCount() != 0 || context->PickerActive());
    if (key.Handled || !key.PlainEnter || !key.WindowActive || blocked || key.FocusOnButton ||
        key.FieldAcceptsReturn || key.FieldComposing || key.ContextMenuOpen)
        return std::nullopt;
    // The first usable marked button wins; a marked one that is hidden or disabled is passed over
    // for a later one.
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].DefaultMark && buttons[i].Visible && buttons[i].Enabled)
            return i;
    }
    return std::nullopt;
}

UiContext::Click UiContext::Decide(const ClickState& click) const {
    if (click.Handled || click.Busy || NativePanelCount() > 0)
        return Click::Ignore;
    // Comes before the enabled check, so a disabled button can still be picked. A protected target
    // that the picker allows falls through to that check.
    if (PickerActive()) {
        if (!click.ProtectedTarget)
            return Click::Pick;
        if (!click.PickerAllows)
            return Click::Ignore;
    }
    return click.Enabled ? Click::Run : Click::Ignore;
}

UiContext::NativePanelScope::NativePanelScope(UiContext& owner) : context(owner) {
    // Raised before the picker ends and the boundary runs, so both already find the panel counted.
    ++context.nativePanelCount_;
    context.EndPicker("native-panel");
    if (context.nativePanelBoundary_)
        context.nativePanelBoundary_();
}

UiContext::NativePanelScope::~NativePanelScope() {
    // Lowered before the boundary call. With nested panels the count goes from 2 to 1, and buttons
    // stay blocked until the outer one ends.
    --context.nativePanelCount_;
    try {
        if (context.nativePanelBoundary_)
            context.nativePanelBoundary_();
    } catch (...) {
        // An exception leaving a destructor would terminate the program, so it is reported here
        // instead.
        FaultHook::Report(std::current_exception(), "native panel boundary");
    }
}

}  // namespace daduz
