#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Errors.h"
#include "core/document/DocumentFields.h"
#include "core/json/Json.h"
#include "core/storage/DocumentTarget.h"
#include "core/storage/Paths.h"
#include "core/storage/Publication.h"
#include "editor/BoundedHistory.h"
#include "editor/EditorClock.h"
#include "editor/EditorEvent.h"

namespace daduz {

// The parts of the editable document that do not depend on its scene type.
class EditableDocumentBase {
  public:
    using Tree = std::shared_ptr<const JsonValue>;
    using ElementValidator = std::function<void(const JsonValue& element)>;
    using EditFunction = std::function<void(JsonValue& tree)>;
    using IdentityCallback = std::function<void(const std::string& id)>;

    // Consecutive edits with one merge key within this many milliseconds are one step.
    static constexpr int64_t kMergeWindowMs = 1500;

    virtual ~EditableDocumentBase() = default;

    // Unique among the documents of the process, never reused: a document made where a
    // closed one lay is not taken for it.
    uint64_t Serial() const { return serial_; }

    // What the editor engine uses, whatever the scene type.
    virtual const JsonValue* View() const = 0;
    // The current tree itself, held: trees are never changed in place, so a hold stands for
    // a copy of it.
    virtual Tree Held() const = 0;
    virtual std::optional<JsonValue> Current() const = 0;
    virtual int64_t Generation() const = 0;
    // Moves on every edit, undo, redo and load.
    virtual int64_t Version() const = 0;
    virtual void Edit(const EditFunction& edit, const std::optional<std::string>& mergeKey) = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void New(const JsonValue& document, bool dirty) = 0;

    // A document file as read: the tree and the SHA-256 of the file's bytes. Equal when
    // they hold the same tree object and equal hashes.
    struct ReadSnapshot {
        Tree Document;
        std::string Hash;
        bool operator==(const ReadSnapshot& other) const {
            return Document == other.Document && Hash == other.Hash;
        }
    };

    // The picture strings of a document: the root's "backgroundImageBase64" and
    // "previewPNGBase64", then the "imageBase64" of each element, when not empty.
    static std::vector<JsonString> Pictures(const JsonValue& document);
    // 4 × the compact JSON length of the document with its pictures set to null; from
    // `compact`, the document's compact length, when it was measured already.
    static int64_t HistoryBytes(const JsonValue& document, std::optional<size_t> compact = std::nullopt);
    // Runs the validator on the barcode elements whose encoding inputs the edit changed,
    // with their field tokens filled as they would print now. New elements are not checked,
    // nor a value that held fields and was emptied.
    static void CheckBarcodes(const JsonValue& before, const JsonValue& after,
                              const ElementValidator& validator);
    // The scene of an edited tree through `build`. A tree the label's limits refuse
    // ("INVALID_DOCUMENT" "limit") is refused by what the limit is: the user moved or sized
    // something too far, the file is not at fault. Other failures pass through.
    template <class F>
    static auto WithinLimits(const JsonValue& tree, F&& build) -> decltype(build()) {
        try {
            return build();
        } catch (const PraloError& error) {
            if (error.Code() == "INVALID_DOCUMENT" && error.Field() == "limit") {
                RefuseOverLimit(tree);
            }
            throw;
        }
    }
    // InvalidDataError telling the first limit an element of the tree passes; returns when
    // none does.
    static void RefuseOverLimit(const JsonValue& tree);
    // The root string member, none when missing or not a string.
    static std::optional<std::string> RootText(const JsonValue* document, std::string_view key);
    static std::string Digest(const JsonValue* document, bool dirty, size_t undo, size_t redo,
                              const std::optional<Paths::Selection>& file);
    static ReadSnapshot Capture(const Paths::Selection& file);

    struct Published {
        PublicationResult Result;
        std::string Hash;  // of the bytes written
    };
    // Writes the tree as a label file through the locked, verified publication; with a
    // new id, tells `identity` just before the file is replaced, and `abandoned` when the
    // outcome is uncertain and the file now there does not carry the new id.
    static Published Publish(const Paths::Selection& destination, const DocumentTarget& target,
                             const JsonValue& tree, const std::function<void()>& check,
                             const std::optional<std::string>& newId,
                             const IdentityCallback& identity, const IdentityCallback& abandoned);
    // A random GUID, lower-case with hyphens.
    static std::string NewId();
    [[noreturn]] static void NoDocument();
    [[noreturn]] static void ChangedDuringSave();

  private:
    static uint64_t NextSerial();
    uint64_t serial_ = NextSerial();
};

// One open label document: the current tree, the scene built from it, undo and redo, the
// file it belongs to and whether it has unsaved changes. Trees are never changed in
// place: every new state is a fresh tree and the previous tree object becomes the undo
// snapshot. Copies share their unchanged strings, so pictures are held (and charged)
// once across the histories. T is the scene type; a scene is released by destroying it.
template <class T>
class EditableDocument : public EditableDocumentBase {
  public:
    using SceneBuilder = std::function<T(const JsonValue& document)>;
    // A builder for trees checked already, told the length of the tree's compact text.
    using CheckedSceneBuilder = std::function<T(const JsonValue& document, size_t length)>;
    // A builder told a tree the document held before, which passed the builder's checks:
    // what the two trees share need not be checked again. Told the held tree's compact
    // length when known, it tells the length of the document's compact text it measured.
    using FollowingSceneBuilder =
        std::function<T(const JsonValue& document, const JsonValue& held,
                        std::optional<size_t> heldLength, size_t& length)>;
    using History = BoundedHistory<Tree>;

    // std::invalid_argument naming a missing function.
    EditableDocument(SceneBuilder builder, ElementValidator validator,
                     EditorClock::Monotonic clock = EditorClock::MonotonicMilliseconds)
        : builder_(std::move(builder)),
          validator_(std::move(validator)),
          clock_(std::move(clock)),
          undo_([this](const Tree& tree) { return Cost(tree); }, Payloads),
          redo_([this](const Tree& tree) { return Cost(tree); }, Payloads) {
        if (!builder_) {
            throw std::invalid_argument("scene builder");
        }
        if (!validator_) {
            throw std::invalid_argument("element validator");
        }
        if (!clock_) {
            throw std::invalid_argument("clock");
        }
    }
    EditableDocument(const EditableDocument&) = delete;
    EditableDocument& operator=(const EditableDocument&) = delete;

    // Raised after an edit in which the undo history lost snapshots for lack of memory,
    // with the undo entry count.
    EditorEvent<int32_t> HistoryShortened;

    // A copy of the current tree, free to change; none when no document is open.
    std::optional<JsonValue> Current() const override {
        if (!current_) {
            return std::nullopt;
        }
        return *current_;
    }
    // The current tree itself, for reading without a copy; null when closed.
    const JsonValue* View() const override { return current_.get(); }
    Tree Held() const override { return current_; }
    const Tree& CurrentTree() const { return current_; }
    const T* CurrentScene() const { return scene_ ? &*scene_ : nullptr; }
    const std::optional<Paths::Selection>& File() const { return file_; }
    const std::optional<std::string>& FileHash() const { return fileHash_; }
    bool Dirty() const { return dirty_; }
    int64_t Generation() const override { return generation_; }
    int64_t Version() const override { return version_; }
    size_t UndoCount() const { return undo_.Count(); }
    size_t RedoCount() const { return redo_.Count(); }
    const History& UndoHistory() const { return undo_; }
    const History& RedoHistory() const { return redo_; }
    std::optional<std::string> DocumentID() const { return RootText(current_.get(), "id"); }
    std::optional<std::string> DocumentTitle() const { return RootText(current_.get(), "title"); }
    std::string StateDigest() const {
        return Digest(current_.get(), dirty_, undo_.Count(), redo_.Count(), file_);
    }

    // The scene of any tree through this document's builder.
    T BuildScene(const JsonValue& document) const { return builder_(document); }
    // The scene of a tree whose changes the caller checked against the rules already (a
    // gesture preview), `length` bytes of compact text; through the builder when no
    // checked builder was given.
    T BuildChecked(const JsonValue& document, size_t length) const {
        return checkedBuilder_ ? checkedBuilder_(document, length) : builder_(document);
    }
    void SetCheckedBuilder(CheckedSceneBuilder builder) { checkedBuilder_ = std::move(builder); }
    // Used for the trees of edits, undo and redo; through the builder when none was given.
    void SetFollowingBuilder(FollowingSceneBuilder builder) { followingBuilder_ = std::move(builder); }

    // Reads and decodes a document file without opening it.
    ReadSnapshot Capture(const Paths::Selection& file) const {
        return EditableDocumentBase::Capture(file);
    }
    // Reads a document file and proves it can be drawn; nothing changes.
    JsonValue Read(const Paths::Selection& file) const {
        ReadSnapshot snapshot = Capture(file);
        { T scene = builder_(*snapshot.Document); }
        return *snapshot.Document;
    }

    void Load(const Paths::Selection& file) {
        ReadSnapshot snapshot = Capture(file);
        T scene = builder_(*snapshot.Document);
        file.Revalidate(false);
        Open(std::move(snapshot.Document), std::move(scene), file, std::move(snapshot.Hash), false);
    }

    // Opens a copy of the tree as a document without a file.
    void New(const JsonValue& document, bool dirty) override {
        Recover(document, std::nullopt, dirty, std::nullopt);
    }

    // Opens a copy of a tree kept by session recovery, bound to its former file.
    void Recover(const JsonValue& document, std::optional<Paths::Selection> file, bool dirty,
                 std::optional<std::string> fileHash) {
        Tree copy = std::make_shared<const JsonValue>(document);
        T scene = builder_(*copy);
        Open(std::move(copy), std::move(scene), std::move(file), std::move(fileHash), dirty);
    }

    void Close() {
        ++generation_;
        ++version_;
        current_.reset();
        scene_.reset();
        dirty_ = false;
        file_.reset();
        fileHash_.reset();
        saved_.reset();
        undo_.Clear();
        redo_.Clear();
    }

    // Applies `edit` to a copy of the current tree and makes the result current: one undo
    // step, or none when it merges with the previous edit of the same key. An edit that
    // leaves the tree deep-equal changes nothing. Every failure leaves the state as it was.
    void Edit(const EditFunction& edit, const std::optional<std::string>& mergeKey) override {
        if (!current_) {
            NoDocument();
        }
        JsonValue copy = *current_;
        edit(copy);
        DocumentFields::PreserveMarkPlacement(*current_, copy);
        // Taken over, not copied again: what the edit function kept by value is its own copy,
        // and no edit function keeps a pointer into the tree past its return (one that did
        // would reach the stored tree). A second copy of a label of thousands of objects, and
        // its release, cost more than the check. Settled so that the next edit's copy shares
        // what this one did not change.
        copy.Settle();
        Tree next = std::make_shared<const JsonValue>(std::move(copy));
        CheckBarcodes(*current_, *next, validator_);
        std::optional<size_t> length;
        T scene = WithinLimits(*next, [&] { return Following(*next, length); });
        if (JsonValue::DeepEquals(*current_, *next)) {
            return;
        }
        const int64_t now = clock_();
        const Tree last = lastEditResult_.lock();
        const bool merge = mergeKey && lastMergeKey_ == mergeKey &&
                           now - lastEditTime_ <= kMergeWindowMs && last == current_ &&
                           !undo_.Empty();
        bool shortened = false;
        if (!merge) {
            const int32_t before = undo_.Shortenings();
            undo_.Push(current_);
            shortened = undo_.Shortenings() != before;
        }
        lastMergeKey_ = mergeKey;
        lastEditTime_ = now;
        lastEditResult_ = next;
        scene_.reset();
        scene_.emplace(std::move(scene));
        current_ = std::move(next);
        Measured(length);
        redo_.Clear();
        dirty_ = true;
        ++version_;
        if (shortened) {
            HistoryShortened.Raise(static_cast<int32_t>(undo_.Count()));
        }
    }

    void Undo() override { Step(undo_, redo_); }
    void Redo() override { Step(redo_, undo_); }

    // Rebuilds the scene after something it depends on outside the tree changed.
    void RefreshScene() {
        if (!current_) {
            return;
        }
        T scene = builder_(*current_);
        scene_.reset();
        scene_.emplace(std::move(scene));
    }

    // Takes the file's present content as the saved baseline.
    void AcceptFileOnDisk() {
        if (file_) {
            fileHash_ = DocumentTarget::OptionalHash(file_->Path);
        }
    }

    // Publishes the current tree (or the given one) to the destination. A document that
    // has a file and is saved under another name gets a new id; the save of a changed
    // tree is itself one undo step. Every failure leaves the editing state as it was.
    PublicationResult Save(const Paths::Selection& destination, const JsonValue* document = nullptr,
                           const std::optional<DocumentTarget>& target = std::nullopt,
                           const IdentityCallback& identity = nullptr,
                           const IdentityCallback& abandoned = nullptr) {
        PreparedSave save = PrepareSave(destination, document, target);
        T scene = builder_(save.Written);
        Published published = Publish(
            save.Destination, save.Where, save.Written,
            [&] {
                if (current_ != save.Start || generation_ != save.Generation ||
                    version_ != save.Version) {
                    ChangedDuringSave();
                }
            },
            save.NewId, identity, abandoned);
        return FinishSave(std::move(save), std::move(published), std::move(scene));
    }

    // A save in three steps, so that the write can leave the window's thread: PrepareSave
    // takes the tree and the conflict baseline, WritePrepared (any thread; it touches no
    // document) publishes the file, FinishSave makes the written file the document's own.
    struct PreparedSave {
        Paths::Selection Destination;
        DocumentTarget Where;
        JsonValue Written;  // the tree as it is written
        std::optional<std::string> NewId;
        EditableDocumentBase::Tree Start;
        int64_t Generation = 0;
        int64_t Version = 0;
    };
    PreparedSave PrepareSave(const Paths::Selection& destination, const JsonValue* document,
                             const std::optional<DocumentTarget>& target) const {
        destination.Revalidate(true);
        if (!current_) {
            NoDocument();
        }
        const bool samePlace = file_ && Paths::SameDocumentPath(file_->Path, destination.Path);
        DocumentTarget where = samePlace ? DocumentTarget{destination.Path, fileHash_}
                               : target  ? *target
                                         : DocumentTarget::Capture(destination);
        JsonValue result = document ? *document : *current_;
        std::optional<std::string> newId;
        if (file_ && !samePlace) {
            newId = NewId();
            result.Set("id", JsonValue::String(*newId));
        }
        result.Set("modifiedAt", JsonValue::String(EditorClock::UtcStamp()));
        return PreparedSave{destination, std::move(where), std::move(result), std::move(newId),
                            current_, generation_, version_};
    }
    // `identity` and `abandoned` as Publish tells them, on the thread that writes.
    static Published WritePrepared(const PreparedSave& save, const IdentityCallback& identity = nullptr,
                                   const IdentityCallback& abandoned = nullptr) {
        return Publish(save.Destination, save.Where, save.Written, [] {}, save.NewId, identity,
                       abandoned);
    }
    // With the document unchanged since PrepareSave it becomes the written tree, with the
    // scene the caller built of it before the write (so that a tree that cannot be drawn is
    // refused before anything is written; built here when none). Changed meanwhile, it keeps
    // the newer state, unsaved, over the written file; closed or replaced, nothing changes.
    PublicationResult FinishSave(PreparedSave save, Published published,
                                 std::optional<T> scene = std::nullopt) {
        if (!current_ || generation_ != save.Generation) {
            return published.Result;
        }
        const bool moved = current_ != save.Start || version_ != save.Version;
        if (!moved && !scene) {
            scene.emplace(builder_(save.Written));
        }
        // A title the save gave (an untitled label takes its file's name) is no step either:
        // an undo after the first save keeps the name, as it keeps the id.
        const JsonValue* before = save.Start ? save.Start->Find("title") : nullptr;
        const JsonValue* after = save.Written.Find("title");
        std::optional<std::string> oldTitle, newTitle;
        if (before && after && before->IsString() && after->IsString() &&
            before->AsString() != after->AsString()) {
            oldTitle = before->AsString();
            newTitle = after->AsString();
        }
        if (save.NewId || newTitle) {
            const std::optional<std::string> id = save.NewId;
            const auto renamed = [&](const EditableDocumentBase::Tree& tree) {
                const JsonValue* title = tree->Find("title");
                const bool retitle = newTitle && title && title->IsString() && title->AsString() == *oldTitle;
                if (!id && !retitle) {
                    return tree;
                }
                auto copy = std::make_shared<JsonValue>(*tree);
                if (id) {
                    copy->Set("id", JsonValue::String(*id));
                }
                if (retitle) {
                    copy->Set("title", JsonValue::String(*newTitle));
                }
                return EditableDocumentBase::Tree(std::move(copy));
            };
            undo_.Rewrite(renamed);
            redo_.Rewrite(renamed);
            if (moved) {
                current_ = renamed(current_);
            }
        }
        file_ = save.Destination;
        fileHash_ = std::move(published.Hash);
        if (moved) {
            dirty_ = true;
            saved_.reset();
            ++version_;
            return published.Result;
        }
        // What the save adds (the preview picture, the time, a new id) is no step of the
        // user's: the first undo after a save takes back the last change they made, and the
        // steps they could redo stay.
        current_ = std::make_shared<const JsonValue>(std::move(save.Written));
        scene_.reset();
        scene_.emplace(std::move(*scene));
        dirty_ = false;
        saved_ = current_;
        ++version_;
        return published.Result;
    }

  private:
    static std::vector<JsonString> Payloads(const Tree& tree) { return Pictures(*tree); }

    void Open(Tree tree, T scene, std::optional<Paths::Selection> file,
              std::optional<std::string> hash, bool dirty) {
        scene_.reset();
        scene_.emplace(std::move(scene));
        current_ = std::move(tree);
        file_ = std::move(file);
        fileHash_ = std::move(hash);
        dirty_ = dirty;
        saved_.reset();
        if (!dirty) {
            saved_ = current_;
        }
        undo_.Clear();
        redo_.Clear();
        ++generation_;
        ++version_;
    }

    T Following(const JsonValue& document, std::optional<size_t>& length) const {
        if (!followingBuilder_ || !current_) {
            return builder_(document);
        }
        size_t measured = 0;
        const std::optional<size_t> heldLength =
            measured_.lock() == current_ ? std::optional<size_t>(measuredLength_) : std::nullopt;
        T scene = followingBuilder_(document, *current_, heldLength, measured);
        length = measured;
        return scene;
    }
    // The current tree's compact length, when its build measured it: the history charges
    // the tree by it when the tree is pushed, instead of measuring it again.
    void Measured(std::optional<size_t> length) {
        measured_ = length ? current_ : Tree();
        measuredLength_ = length.value_or(0);
    }
    int64_t Cost(const Tree& tree) const {
        return HistoryBytes(*tree, tree && tree == measured_.lock() ? std::optional<size_t>(measuredLength_)
                                                                    : std::nullopt);
    }

    void Step(History& from, History& to) {
        if (from.Empty()) {
            return;
        }
        Tree target = from.Peek();
        std::optional<size_t> length;
        T scene = Following(*target, length);
        from.Pop();
        to.Push(current_);
        scene_.reset();
        scene_.emplace(std::move(scene));
        current_ = std::move(target);
        Measured(length);
        dirty_ = current_ != saved_.lock();
        ++version_;
    }

    SceneBuilder builder_;
    CheckedSceneBuilder checkedBuilder_;
    FollowingSceneBuilder followingBuilder_;
    ElementValidator validator_;
    EditorClock::Monotonic clock_;
    Tree current_;
    std::optional<T> scene_;
    History undo_;
    History redo_;
    std::optional<Paths::Selection> file_;
    std::weak_ptr<const JsonValue> saved_;
    std::optional<std::string> fileHash_;
    std::optional<std::string> lastMergeKey_;
    std::weak_ptr<const JsonValue> lastEditResult_;
    std::weak_ptr<const JsonValue> measured_;
    size_t measuredLength_ = 0;
    int64_t lastEditTime_ = 0;
    int64_t generation_ = 0;
    int64_t version_ = 0;
    bool dirty_ = false;
};

}  // namespace daduz
