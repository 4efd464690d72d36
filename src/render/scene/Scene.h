#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "barcode/BarcodeRecord.h"
#include "render/scene/DigestRows.h"
#include "render/scene/GlyphRecord.h"
#include "render/scene/InkBox.h"
#include "render/scene/SceneImage.h"
#include "render/scene/ScenePath.h"

namespace daduz {

// The drawable form of one label or printed page. Content never changes after it is
// made; lists are shared between handles. Each handle holds one reference to every
// image's asset until it is disposed, and the receiver of a handle disposes it (the
// destructor does so too, so an early exit loses nothing).
class Scene {
  public:
    template <class T>
    using List = std::shared_ptr<const std::vector<T>>;

    struct Members {
        std::string Digest;
        std::shared_ptr<const std::map<std::string, InkBox, std::less<>>> Ink;  // may be null
        std::optional<std::string> ClipSvg;
        double WidthPt = 0;
        double HeightPt = 0;
        List<ScenePath> Paths;
        List<GlyphRecord> Glyphs;
        List<BarcodeRecord> Codes;
        // Absent behaves as empty. Each image's asset reference passes to the scene.
        std::optional<std::vector<SceneImage>> Images;
        List<std::string> Order;
        // When given, the digest is made from this body on first read instead of `Digest`:
        // nothing pays for it that does not read it.
        std::shared_ptr<const SceneBody> DigestBody;
    };

    // Null lists become empty ones; the image references are taken over, not added.
    explicit Scene(Members members);
    Scene(Scene&& other) noexcept;
    Scene& operator=(Scene&& other) noexcept;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    // A second handle over the same content, with one more reference on every asset;
    // `paths` replaces the path list when given (the digest stays). ObjectDisposedError
    // "Scene" on a disposed handle.
    Scene Retain(List<ScenePath> paths = nullptr) const;
    // Releases this handle's asset references; later calls do nothing.
    void Dispose() noexcept;
    bool Disposed() const { return disposed_; }

    const std::string& Digest() const;
    const std::map<std::string, InkBox, std::less<>>* Ink() const { return m_.Ink.get(); }
    const std::optional<std::string>& ClipSvg() const { return m_.ClipSvg; }
    double WidthPt() const { return m_.WidthPt; }
    double HeightPt() const { return m_.HeightPt; }
    const std::vector<ScenePath>& Paths() const { return *m_.Paths; }
    const List<ScenePath>& PathList() const { return m_.Paths; }
    const std::vector<GlyphRecord>& Glyphs() const { return *m_.Glyphs; }
    const std::vector<BarcodeRecord>& Codes() const { return *m_.Codes; }
    // Null when the scene has no image list.
    const std::vector<SceneImage>* Images() const { return m_.Images ? &*m_.Images : nullptr; }
    const std::vector<std::string>* Order() const { return m_.Order.get(); }

  private:
    struct LazyDigest;

    Members m_;
    std::shared_ptr<LazyDigest> lazy_;  // set when the digest is made from m_.DigestBody
    bool disposed_ = false;
};

}  // namespace daduz
