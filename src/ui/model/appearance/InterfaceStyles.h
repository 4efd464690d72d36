#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "settings/TextMap.h"
#include "ui/model/appearance/AppearanceCatalogue.h"
#include "ui/model/appearance/AppearanceDraft.h"
#include "ui/model/appearance/InterfaceProfile.h"
#include "ui/model/appearance/PaintValue.h"
#include "ui/model/appearance/PickerTerminal.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/appearance/UiDescriptor.h"
#include "ui/model/text/UiDispatcher.h"
#include "ui/model/text/UiEvent.h"
#include "ui/model/appearance/UiReferenceTables.h"
#include "ui/model/text/UiTimers.h"

namespace daduz {

class BoundControl;
class UiBinding;

// The appearance system, one per process, on the interface thread:
//
// - the profile files: interface-style.json with its siblings ".catalogue", ".last-valid",
//   ".rejected-…" and ".lock", read and checked when the system is made (a failure is kept
//   as LoadError and the built-in values apply), saved with rollback;
// - the resolution of every value of a styled element through its own value, its shared
//   style owner, its group, its row, its ancestors and the built-in values of the theme;
// - the catalogue of known elements, the live table of bindings, the repaint set and its
//   one posted flush;
// - the element picker's runs.
class InterfaceStyles final : public AppearanceDraft {
  public:
    static constexpr size_t kFileLimit = 4 * 1024 * 1024;
    // The catalogue file holds at most this many entries; in memory it is where the
    // eviction of dynamic entries begins.
    static constexpr size_t kCatalogueLimit = 5000;
    static constexpr size_t kMaxValues = 16384;
    static constexpr size_t kMaxGroups = 5000;
    static constexpr size_t kMaxMembership = 10000;
    static constexpr size_t kMaxTargets = 5000;
    static constexpr size_t kMaxSavedColors = 64;
    // How many ".rejected-…" copies of damaged profiles are kept.
    static constexpr size_t kRejectedKept = 5;
    static constexpr int64_t kPressExpiry = 750;  // ms
    // 63 ancestors beside the element itself.
    static constexpr size_t kAncestorWalk = 64;

    static constexpr const char* kOutsideChange =
        "Оформление изменено снаружи. Перезагрузите его после разрешения черновика.";

    struct Services {
        UiDispatcher& Dispatcher;
        UiClock& Clock;
        UiTimers& Timers;
        // The built-in values' tables; the process's own when null.
        const UiReferenceTables* Tables = nullptr;
    };

    // Reads the profile files at `path` ("runtime/profile/interface-style.json" under the
    // data root when none). Never fails for what the files hold: see LoadError.
    explicit InterfaceStyles(Services services, std::optional<std::string> path = std::nullopt);
    ~InterfaceStyles() override;
    InterfaceStyles(const InterfaceStyles&) = delete;
    InterfaceStyles& operator=(const InterfaceStyles&) = delete;

    // ---- Profile files ----------------------------------------------------------------

    const std::string& Path() const { return path_; }
    const InterfaceProfile& Saved() const { return saved_; }
    const InterfaceProfile& Draft() const { return draft_; }
    // The appearance editor's working copy.
    InterfaceProfile& EditDraft() { return draft_; }
    const std::optional<std::string>& LoadError() const { return loadError_; }
    // While on, resolution reads the draft instead of the saved profile.
    bool DraftPreview() const { return draftPreview_; }
    void SetDraftPreview(bool on) { draftPreview_ = on; }

    struct Fingerprints {
        std::optional<std::string> Profile;
        std::optional<std::string> Catalogue;
        std::optional<std::string> LastValid;
    };
    const Fingerprints& FileFingerprints() const { return fingerprints_; }
    std::string CataloguePath() const { return path_ + ".catalogue"; }
    std::string LastValidPath() const { return path_ + ".last-valid"; }
    std::string LockPath() const { return path_ + ".lock"; }

    // Upper-case hexadecimal SHA-256 of the file, none when it does not exist. Links are
    // refused; a folder is "Вместо профиля обнаружена папка."; anything but a plain file
    // fails.
    static std::optional<std::string> FileHash(const std::string& path);
    // The file within 4 MiB; a missing one is FileMissingError "Профиль отсутствует.".
    static std::string ReadProfileBytes(const std::string& path);
    // Fails with kOutsideChange when the file is no longer what `fingerprint` describes.
    static void VerifyFile(const std::string& path, const std::optional<std::string>& fingerprint);
    // Reads and checks (not against the catalogue) a profile file.
    static InterfaceProfile ReadProfile(const std::string& path);
    // The profile check; `strict` also checks the targets and members against the
    // catalogue.
    void Validate(const InterfaceProfile& profile, bool strict) const;
    // The same check, strict against `catalogue` when one is given.
    static void ValidateAgainst(const InterfaceProfile& profile,
                                const AppearanceCatalogue* catalogue);
    static void ValidateDescriptor(const UiDescriptor& descriptor);
    // A deep copy through the profile's JSON form.
    static InterfaceProfile Clone(const InterfaceProfile& profile);

    // ---- Resolution and themes --------------------------------------------------------

    struct Resolved {
        PaintValue Value;
        // Where it came from, in Russian ("Локально: editor.tools.select").
        std::string Provenance;
    };
    Resolved Resolve(const UiDescriptor& descriptor, std::string_view part, std::string_view state,
                     std::string_view property) const;
    // The built-in value with the overrides of compact windows.
    PaintValue BaseValue(const UiDescriptor& descriptor, std::string_view part,
                         std::string_view state, std::string_view property) const;
    static std::string Key(std::string_view theme, std::string_view target, std::string_view part,
                           std::string_view state, std::string_view property);
    // The ids with every catalogued element whose parent chain leads into them: the given
    // ids first, then the others in the order they were found.
    std::vector<std::string> Inheritors(const std::vector<std::string>& ids) const;

    // "Dark" at first.
    const std::string& Theme() const { return theme_; }
    // "Dark", "Light" or "Gray" exactly, else InvalidDataError and nothing changes. Ends a
    // pick run, raises the epochs, queues every catalogued element for re-measuring and
    // raises ContextChanged.
    void SetTheme(std::string_view theme);

    // The compact decision of a window (the density manager writes it); a window missing
    // from the map is not compact.
    void SetCompactWindow(const std::string& window, bool compact);
    bool CompactWindow(std::string_view window) const;

    // ---- Catalogue, bindings and the repaint queue -------------------------------------

    // Enters or replaces the binding's descriptor in the catalogue and the binding in the
    // live table. Fails (nothing stored) with "Повторный ID: " + id when another live
    // control holds the id. When the catalogue is full, the oldest dynamic entries that
    // are not in use and hold no stored values make room; a registration never fails for
    // the catalogue's size.
    void Register(const std::shared_ptr<UiBinding>& binding);
    // Records the binding's links after its control joined the visual tree.
    void Attach(const std::shared_ptr<UiBinding>& binding);
    // Records that exactly `ids` now exist under `prefix` and removes the entries of
    // vanished elements below it that carry no stored values.
    void PruneDynamic(const std::string& prefix, const std::vector<std::string>& ids);
    // The same with the live ids made elsewhere (a large list's, on the pool). Gives back
    // the ids it replaced, for the caller to free off the interface thread.
    std::set<std::string, std::less<>> PruneDynamicLive(const std::string& prefix,
                                                        std::set<std::string, std::less<>>&& ids);
    // The live binding of the element, none when it is gone.
    std::shared_ptr<UiBinding> Find(std::string_view id) const;
    // Adds the ids to the repaint set ("m:" to re-measure too, "p:" to repaint) and posts
    // one flush at background priority.
    void Queue(const std::vector<std::string>& ids, bool remeasure);
    // Applies the repaint set to the bindings that are still alive.
    void Flush();
    bool FlushPosted() const { return flushPosted_; }
    // Throws the draft away and repaints what it changed.
    void Discard() override;

    const AppearanceCatalogue& Catalogue() const { return catalogue_; }
    const UiDescriptor* Catalogued(std::string_view id) const { return catalogue_.Find(id); }

    // Run after a bound control joined the visual tree and its links were recorded.
    void SetMetricsHook(std::function<void(BoundControl&)> hook) { metricsHook_ = std::move(hook); }
    // Run after the catalogue changed.
    void SetCatalogueHook(std::function<void()> hook) { catalogueHook_ = std::move(hook); }

    // The appearance editor's current target, which pruning keeps.
    const std::optional<std::string>& CurrentTarget() const { return currentTarget_; }
    void SetCurrentTarget(std::optional<std::string> id) { currentTarget_ = std::move(id); }

    uint64_t ContextEpoch() const { return contextEpoch_; }
    uint64_t CatalogueEpoch() const { return catalogueEpoch_; }
    uint64_t PaintEpoch() const { return paintEpoch_; }
    uint64_t PlainFlushes() const { return plainFlushes_; }
    uint64_t MetricFlushes() const { return metricFlushes_; }

    // Theme switch, discard, save.
    UiEvent<> ContextChanged;
    // After every flush.
    UiEvent<> PaintApplied;
    // After a flush that re-measured, with the ids it re-measured.
    UiEvent<const std::vector<std::string>&> MetricsApplied;
    // After a pick run ended.
    UiEvent<> PickerEnded;

    // ---- The element picker -----------------------------------------------------------

    // Opens a run with a fresh token (ending an open one with "explicit-cancel" first).
    uint64_t OpenPicker();
    bool PickerOpen() const { return pickerToken_ != 0; }
    uint64_t PickerToken() const { return pickerToken_; }
    const std::vector<std::string>& PickerCandidates() const { return candidates_; }
    size_t PickerIndex() const { return candidateIndex_; }
    bool PressArmed() const { return pressArmed_; }

    static bool PickerProtectedWindow(std::string_view windowId);
    bool PickerProtectedTarget(std::string_view id) const;
    bool PickerTargetAllowed(std::string_view id) const;
    bool PickerActionAllowed(std::string_view id) const;

    void PreviewPicker(const std::vector<std::string>& ids);
    void CyclePickerCandidate(bool backwards);
    bool ConfirmPicker();
    void Press(uint64_t token, int32_t pointerId, const std::vector<std::string>& hits);
    void ExpirePicker(uint64_t token, uint64_t epoch);
    bool Release(uint64_t token, int32_t pointerId, const std::vector<std::string>& hits);
    void AccessiblePick(std::string_view id);
    // One of PickerTerminal::kReasons (anything else is std::invalid_argument).
    void EndPicker(std::string_view reason);

    void SetCandidatesHook(std::function<void(const std::vector<std::string>&, size_t)> hook) {
        candidatesHook_ = std::move(hook);
    }
    void SetPickedHook(std::function<void(const std::vector<std::string>&)> hook) {
        pickedHook_ = std::move(hook);
    }
    void SetTerminalHook(std::function<void(const PickerTerminal&)> hook) {
        terminalHook_ = std::move(hook);
    }

    // ---- Saving -----------------------------------------------------------------------

    // Writes the draft and the catalogue, keeps the earlier valid profile as ".last-valid"
    // and a profile that had failed to load as a ".rejected-…" copy; rolls back on failure.
    void Save() override;
    // The reset confirmation is on, or the draft differs from the saved profile.
    bool Dirty() const override;
    // Lets a save replace a profile that failed to load.
    bool ResetConfirmed() const { return resetConfirmed_; }
    void ConfirmReset(bool on) { resetConfirmed_ = on; }
    const std::optional<std::string>& RecoveryWarning() const { return recoveryWarning_; }
    // The catalogue as the save writes it: each entry checked again, at most
    // kCatalogueLimit of them within 4 MiB (every one that carries stored values, then the
    // others in order as they fit), compact JSON.
    std::string CatalogueBytes() const;
    // The ".rejected-…" copies beside the profile, oldest first.
    std::vector<std::string> RejectedCopies() const;

  private:
    friend class UiBinding;
    void RunMetricsHook(BoundControl& control);

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    struct Trail;
    Resolved ResolveIn(const UiDescriptor& d, std::string_view part, std::string_view state,
                       std::string_view property, const Trail* trail) const;
    const InterfaceProfile& Read() const { return draftPreview_ ? draft_ : saved_; }
    const UiReferenceTables& Tables() const;
    void LoadCatalogue();

    bool BindingAlive(std::string_view id) const;
    std::set<std::string, std::less<>> KeptIds() const;
    bool Keeps(const std::set<std::string, std::less<>>& kept, std::string_view t) const;
    void MakeRoom();
    void CatalogueChanged();
    uint64_t NextToken();

    Services services_;
    std::string path_;
    Fingerprints fingerprints_;
    InterfaceProfile saved_;
    InterfaceProfile draft_;
    std::optional<std::string> loadError_;
    bool draftPreview_ = false;
    bool resetConfirmed_ = false;
    std::optional<std::string> recoveryWarning_;

    std::string theme_ = "Dark";
    std::unordered_map<std::string, bool, Hash, std::equal_to<>> compact_;

    AppearanceCatalogue catalogue_;
    std::unordered_map<std::string, std::weak_ptr<UiBinding>, Hash, std::equal_to<>> live_;
    TextMap<std::set<std::string, std::less<>>> dynamic_;
    std::optional<std::string> currentTarget_;
    std::function<void(BoundControl&)> metricsHook_;
    std::function<void()> catalogueHook_;

    std::vector<std::string> repaintOrder_;
    std::unordered_map<std::string, uint8_t, Hash, std::equal_to<>> repaintMarks_;
    bool flushPosted_ = false;

    // The catalogue's size when a look for room last found too little to free: while every
    // entry is a live control's (a layer list of thousands of rows), each new control looked
    // through the whole catalogue again. Looked again once it grew by a tenth of its limit.
    std::optional<size_t> roomlessAt_;
    uint64_t contextEpoch_ = 0;
    uint64_t catalogueEpoch_ = 0;
    uint64_t paintEpoch_ = 0;
    uint64_t plainFlushes_ = 0;
    uint64_t metricFlushes_ = 0;

    uint64_t pickerToken_ = 0;
    uint64_t lastPickerToken_ = 0;
    uint64_t tokensIssued_ = 0;
    std::vector<std::string> candidates_;
    size_t candidateIndex_ = 0;
    bool pressArmed_ = false;
    std::optional<int32_t> pressPointer_;
    std::vector<std::string> pressCandidates_;
    std::optional<UiTimers::Id> expiryTimer_;
    std::function<void(const std::vector<std::string>&, size_t)> candidatesHook_;
    std::function<void(const std::vector<std::string>&)> pickedHook_;
    std::function<void(const PickerTerminal&)> terminalHook_;

    // Set while the object is alive; posted work checks it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
