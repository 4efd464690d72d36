/*
 * Implements scene handles that share their lists but each own one reference per image asset.
 * Moves hand the references over, Retain adds a set, and Dispose gives them back once, guarded by
 * the disposed flag. A digest made on demand lives in a block shared by retained handles.
 */
#include "render/scene/Scene.h"

#include <mutex>

#include "core/base/ObjectDisposedError.h"

namespace daduz {

namespace {
template <class T>
void Fill(Scene::List<T>& list) {
    // Paths(), Glyphs() and Codes() dereference their lists unchecked and rely on this.
    if (!list) {
        list = std::make_shared<const std::vector<T>>();
    }
}
}  // namespace

// Held by pointer because a once_flag can be neither copied nor moved.
struct Scene::LazyDigest {
    std::shared_ptr<const SceneBody> body;
    std::once_flag once;
    std::string digest;
};

Scene::Scene(Members members) : m_(std::move(members)) {
    Fill(m_.Paths);
    Fill(m_.Glyphs);
    Fill(m_.Codes);
    if (m_.DigestBody) {
        lazy_ = std::make_shared<LazyDigest>();
        lazy_->body = m_.DigestBody;
    }
}

Scene::Scene(Scene&& other) noexcept
    : m_(std::move(other.m_)), lazy_(std::move(other.lazy_)), disposed_(other.disposed_) {
    // The moved-from handle holds no references any more.
    other.m_.Images.reset();
    // Keeps the other handle's destructor from releasing references that now belong here.
    other.disposed_ = true;
}

Scene& Scene::operator=(Scene&& other) noexcept {
    if (this != &other) {
        // Gives back this handle's own references before the list naming them is overwritten.
        Dispose();
        m_ = std::move(other.m_);
        lazy_ = std::move(other.lazy_);
        disposed_ = other.disposed_;
        other.m_.Images.reset();
        other.disposed_ = true;
    }
    return *this;
}

Scene::~Scene() {
    Dispose();
}

Scene Scene::Retain(List<ScenePath> paths) const {
    if (disposed_) {
        throw ObjectDisposedError("Scene");
    }
    // The image vector is duplicated, but its entries still stand for this handle's references
    // until the loop below replaces them.
    Members copy = m_;
    if (paths) {
        copy.Paths = std::move(paths);
    }
    if (m_.Images) {
        // Count references one by one so that a failure gives back what was taken.
        size_t taken = 0;
        try {
            for (SceneImage& image : *copy.Images) {
                image.Asset = image.Asset->Retain();
                ++taken;
            }
        } catch (...) {
            // If the third Retain throws, taken is 2 and the first two are released; the rest
            // still belong to this handle.
            for (size_t i = 0; i < taken; ++i) {
                (*copy.Images)[i].Asset->Dispose();
            }
            copy.Images.reset();
            throw;
        }
    }
    Scene retained(std::move(copy));
    // The same digest, made once for both.
    retained.lazy_ = lazy_;
    return retained;
}

const std::string& Scene::Digest() const {
    if (!lazy_) {
        return m_.Digest;
    }
    LazyDigest* lazy = lazy_.get();
    // Concurrent first readers wait for one computation. If it throws, the flag stays unset and
    // the next read tries again.
    std::call_once(lazy->once, [lazy] { lazy->digest = lazy->body->Digest(); });
    return lazy->digest;
}

void Scene::Dispose() noexcept {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    if (m_.Images) {
        for (const SceneImage& image : *m_.Images) {
            if (image.Asset) {
                image.Asset->Dispose();
            }
        }
    }
}

}  // namespace daduz
