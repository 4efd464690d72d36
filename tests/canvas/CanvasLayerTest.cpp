/*
 * Checks that a layer updated step by step holds the same bytes as a drawing made from nothing for
 * the same state. Small builders write SVG paths and seeded pictures into a Label, an editable
 * list of parts whose Make turns it into a Scene. The tests change the Label, make a new Scene,
 * point LayerState at it, call Update and compare Pixels() with CanvasLayer::Draw. LayerState
 * holds a plain pointer, so the Scene must stay alive for as long as a state naming it is used.
 * Counters on the layer show that the work was partial, and single pixels pin down the drawing
 * itself.
 */
#include "canvas/CanvasLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/Base64.h"
#include "render/budget/OperationBudget.h"
#include "render/raster/ImageEncoder.h"
#include "render/raster/RasterAsset.h"

namespace daduz {
namespace {

// Fixed notation with three decimals, so positions reach the scene rounded to a thousandth of a
// point: 6.3333 becomes "6.333". snprintf cuts a number too long for the buffer instead of writing
// past it.
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

std::string RectSvg(double x, double y, double w, double h) {
    return "M" + Num(x) + " " + Num(y) + "L" + Num(x + w) + " " + Num(y) + "L" + Num(x + w) + " " +
           Num(y + h) + "L" + Num(x) + " " + Num(y + h) + "Z";
}

// Four cubic curves, one per quarter, starting at the rightmost point. k is the usual control
// point distance, as a share of the radius, that makes a cubic follow a quarter circle closely.
// Every ellipse runs in the same direction, so one inside another leaves a hole only under the
// even-odd rule.
std::string EllipseSvg(double x, double y, double w, double h) {
    const double k = 0.5523, rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    auto p = [](double a, double b) { return Num(a) + " " + Num(b) + " "; };
    return "M" + p(cx + rx, cy) + "C" + p(cx + rx, cy + k * ry) + p(cx + k * rx, cy + ry) +
           p(cx, cy + ry) + "C" + p(cx - k * rx, cy + ry) + p(cx - rx, cy + k * ry) +
           p(cx - rx, cy) + "C" + p(cx - rx, cy - k * ry) + p(cx - k * rx, cy - ry) +
           p(cx, cy - ry) + "C" + p(cx + k * rx, cy - ry) + p(cx + rx, cy - k * ry) +
           p(cx + rx, cy) + "Z";
}

// The fixed seed gives the same pixels for the same argument. The bitmap goes through PNG and
// RasterAsset::Decode, so the tests draw a decoded asset and not the raw bitmap.
std::shared_ptr<RasterAsset> Picture(uint32_t seed) {
    Bitmap bmp(16, 12, false);
    std::mt19937 random(seed);
    for (int64_t i = 0; i < bmp.ByteCount(); i += 4) {
        // About half the pixels are opaque and the rest take a random alpha, so blending is
        // exercised as well as plain copying.
        const uint8_t a = uint8_t(random() % 2 ? 255 : random() % 256);
        for (int c = 0; c < 3; ++c) {
            // Colour is premultiplied, so no channel may exceed alpha. a + 1 is computed as int:
            // alpha 255 gives a modulus of 256 without wrapping, and alpha 0 gives 1, which forces
            // the channel to 0.
            bmp.Pixels()[i + c] = uint8_t(random() % (a + 1));
        }
        bmp.Pixels()[i + 3] = a;
    }
    JsonValue e = JsonValue::MakeObject();
    e.Set("imageBase64", JsonValue::String(Base64::Encode(ImageEncoder::Png(bmp.View(), false))));
    e.Set("imageMime", JsonValue::String("image/png"));
    OperationBudget budget;
    return RasterAsset::Decode(e, budget);
}

// A label made of elements that the steps move, turn and restack.
struct Item {
    // Several paths and an image can carry the same Id; it ties together everything drawn for one
    // element.
    std::string Id;
    int Shape;  // 0 box, 1 stroked box, 2 ring (even-odd), 3 "text" (many small glyphs), 4 picture, 5 slanted line
    double X, Y, W, H;
    std::string Color;
    // Read for shapes 1 and 5 only; the filled shapes pass 0 and a picture's frame has its own
    // width.
    float Stroke = 0;
    // Read for pictures only; other shapes ignore it.
    float Angle = 0;
};

struct Label {
    double WidthPt = 164, HeightPt = 113;
    std::optional<std::string> Clip;
    bool WithOrder = false;
    std::vector<Item> Items;
    std::vector<std::shared_ptr<RasterAsset>> Pictures;

    // Builds a whole new Scene from the current values, so a test edits Items and calls this
    // again. Items are written in list order, after the paper, so a later item lies above an
    // earlier one unless WithOrder is set.
    Scene Make() const {
        Scene::Members m;
        m.WidthPt = WidthPt;
        m.HeightPt = HeightPt;
        m.ClipSvg = Clip;
        auto paths = std::make_shared<std::vector<ScenePath>>();
        std::vector<SceneImage> images;
        paths->push_back({"$paper", "daduz", RectSvg(0, 0, WidthPt, HeightPt), 0, "#FFF4F8FF", false});
        paths->push_back({"$paper", "daduz", RectSvg(1, 1, WidthPt - 2, HeightPt - 2), 0.8f,
                          "#FF8899AA", false});
        for (size_t n = 0; n < Items.size(); ++n) {
            const Item& i = Items[n];
            switch (i.Shape) {
                case 0:
                    paths->push_back({i.Id, "rectangle", RectSvg(i.X, i.Y, i.W, i.H), 0, i.Color, false});
                    break;
                case 1:
                    paths->push_back({i.Id, "rectangle", RectSvg(i.X, i.Y, i.W, i.H), i.Stroke, i.Color, false});
                    break;
                case 2:
                    // Both ellipses run the same way round, so the even-odd flag is what opens the
                    // hole; with the non-zero rule the inner half would be filled too.
                    paths->push_back({i.Id, "ellipse",
                                      EllipseSvg(i.X, i.Y, i.W, i.H) +
                                          EllipseSvg(i.X + i.W / 4, i.Y + i.H / 4, i.W / 2, i.H / 2),
                                      0, i.Color, true});
                    break;
                case 3:
                    // Six separate paths share one Id, so moving or hiding a text element has to
                    // treat all of them together. They carry no colour of their own, and
                    // Item::Color is ignored.
                    for (int g = 0; g < 6; ++g) {
                        paths->push_back({i.Id, "text",
                                          EllipseSvg(i.X + g * i.W / 6, i.Y, i.W / 7, i.H) +
                                              RectSvg(i.X + g * i.W / 6 + 0.3, i.Y + i.H / 3, i.W / 9, 0.7),
                                          0, std::nullopt, false});
                    }
                    break;
                case 4: {
                    SceneImage img;
                    img.ElementId = i.Id;
                    // The asset follows the item's place in the list, not its Id, so restacking
                    // can also change which picture an element shows. Pictures must not be empty
                    // when a shape 4 is present, or the modulo divides by zero.
                    img.Asset = Pictures[n % Pictures.size()]->Retain();
                    img.X = float(i.X), img.Y = float(i.Y), img.W = float(i.W), img.H = float(i.H);
                    img.Angle = i.Angle;
                    // Pictures at even places get an elliptical clip and those at odd places none,
                    // so a restack can switch the clip on or off.
                    if (n % 2 == 0) {
                        img.ClipSvg = EllipseSvg(i.X, i.Y, i.W, i.H);
                    }
                    images.push_back(std::move(img));
                    // A picture element also has a frame drawn as a path.
                    paths->push_back({i.Id, "image", RectSvg(i.X, i.Y, i.W, i.H), 0.5f, "#FF000000", false});
                    break;
                }
                default:
                    paths->push_back({i.Id, "line",
                                      "M" + Num(i.X) + " " + Num(i.Y) + "L" + Num(i.X + i.W) + " " +
                                          Num(i.Y + i.H) + "L" + Num(i.X + i.W * 0.9) + " " + Num(i.Y),
                                      i.Stroke, i.Color, false});
            }
        }
        m.Paths = paths;
        m.Images = std::move(images);
        // The order names the paper and then the items from last to first, the reverse of the path
        // list. For s0, s1, s2 it reads $paper, s2, s1, s0, so a drawing that went by path order
        // alone would stack them differently.
        if (WithOrder) {
            auto order = std::make_shared<std::vector<std::string>>();
            order->push_back("$paper");
            for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
                order->push_back(it->Id);
            }
            m.Order = order;
        }
        // Every Scene made here has the same digest whatever it contains. A layer that took equal
        // digests to mean equal content would miss the edits and fail the byte comparison.
        m.Digest = "test";
        return Scene(std::move(m));
    }
};

Label Shapes() {
    Label l;
    const char* colors[] = {"#FF000000", "#80C02030", "#FF2060D0", "#4010A040", "#FFE0A000"};
    for (int n = 0; n < 14; ++n) {
        // Where n % 4 is 3 the shape becomes the slanted line, so this label holds no text. The
        // multiplier 37 scatters the heights: n = 3 gives 111 % 90 = 21, so Y is 25. Some colours
        // are translucent, which makes the stacking order visible.
        l.Items.push_back({"e" + std::to_string(n), n % 4 == 3 ? 5 : n % 4, 6.0 + n * 11.3,
                           4.0 + (n * 37 % 90), 14.0 + n % 3 * 6, 9.0 + n % 4 * 5, colors[n % 5],
                           n % 3 == 0 ? 2.5f : 0.5f});
    }
    // Its right edge is at 190 on a page 164 wide and its bottom at 120 on a page 113 high.
    l.Items.push_back({"over", 0, 150, 90, 40, 30, "#FF303030"});  // hangs over the corner
    return l;
}

Label Round() {
    Label l;
    l.WidthPt = 141.7, l.HeightPt = 141.7;
    l.Clip = EllipseSvg(0, 0, 141.7, 141.7);
    l.Pictures = {Picture(1), Picture(2)};
    for (int n = 0; n < 10; ++n) {
        // Every third part is a picture and the others are text. The pictures are turned by 0, 51,
        // 12 and 63 degrees, and some parts reach over the round outline, so clipping and rotation
        // are tested together.
        l.Items.push_back({"r" + std::to_string(n), n % 3 == 0 ? 4 : 3, 10.0 + n * 12.1,
                           8.0 + (n * 29 % 110), 24, 12, "#FF000000", 0, float(n * 17 % 90)});
    }
    return l;
}

Label Stacked() {
    Label l;
    l.WidthPt = 283.5, l.HeightPt = 141.7;
    l.WithOrder = true;
    l.Clip = RectSvg(3, 2, 277.5, 137.7);  // a rectangular outline inside the page
    for (int n = 0; n < 16; ++n) {
        // Each part is 60 by 40 and sits 9.5 and 5.2 from the one before, so its frame overlaps
        // those of the next six. The colours are translucent, so a wrong order changes pixels.
        l.Items.push_back({"s" + std::to_string(n), n % 6 == 5 ? 2 : n % 2, 20.0 + n * 9.5,
                           10.0 + n * 5.2, 60, 40, n % 2 ? "#A0203080" : "#C0F08020", 4});
    }
    return l;
}

// The sizes are compared first because memcmp reads a.ByteCount() bytes from both bitmaps; &&
// stops before that when they differ.
bool SameBytes(const Bitmap& a, const Bitmap& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Pixels(), b.Pixels(), size_t(a.ByteCount())) == 0;
}

struct Sequence {
    Label label;
    double scale;
};

// Many random edit sequences: after each step the kept layer equals a fresh full drawing
// of the same state, byte for byte.
TEST(CanvasLayerTest, TheCacheEqualsAFullRedrawAfterEveryStep) {
    std::vector<Sequence> runs{{Shapes(), 1}, {Round(), 1}, {Stacked(), 1.5}};
    uint32_t seed = 7;
    for (Sequence& run : runs) {
        // Each run takes its own seed, 7, 8 and 9. The increment happens here, which is why the
        // failure message prints seed - 1.
        std::mt19937 random(seed++);
        // Gives 0 to n - 1; n must be above zero.
        auto pick = [&](int n) { return int(random() % uint32_t(n)); };
        Label& label = run.label;
        auto scene = std::make_unique<Scene>(label.Make());
        LayerState state;
        state.Label = scene.get();
        state.Zoom = 1.5;
        state.DeviceScale = run.scale;
        state.OriginX = 40.37, state.OriginY = 25.81;
        state.OffsetX = 0, state.OffsetY = 0;
        state.Width = 320, state.Height = 230;
        state.GridMM = 2;
        CanvasLayer layer;
        int64_t partial = 0;
        for (int step = 0; step < 300; ++step) {
            const int kind = pick(10);
            bool selectionOnly = false;
            if (kind <= 3) {  // a preview move of one to three elements
                // n is drawn once, before the loop. The same element may be picked twice, and then
                // its moves add up.
                for (int k = 0, n = 1 + pick(3); k < n; ++k) {
                    Item& i = label.Items[size_t(pick(int(label.Items.size())))];
                    // A shift of up to 7.4 points across and 5.8 down, mostly by fractions, so
                    // that edges land between pixels.
                    i.X += (pick(41) - 20) * 0.37;
                    i.Y += (pick(41) - 20) * 0.29;
                }
                // The assignment destroys the previous Scene, so state.Label dangles until it is
                // set again before Update.
                scene = std::make_unique<Scene>(label.Make());
            } else if (kind == 4) {  // the same scene again: only the selection changed
                // Nothing in the state differs from the previous Update, so this step must redraw
                // no pixel at all.
                selectionOnly = true;
            } else if (kind == 5) {  // scroll
                const double d = (1 + pick(400)) * (pick(2) ? 1 : -1);
                (pick(2) ? state.OffsetX : state.OffsetY) += d;
                // One time in three a sideways shift of -4 to 4 is added, so a single step can
                // scroll along both axes.
                if (pick(3) == 0) {
                    state.OffsetX += pick(9) - 4;
                }
            } else if (kind == 6) {  // restack: one element moves to another place in the order
                const size_t from = size_t(pick(int(label.Items.size())));
                // A copy is needed because erase destroys the original. After the erase the list
                // is one shorter, and pick(size + 1) also allows the end position: with 15 items,
                // 14 remain and places 0 to 14 are all valid.
                Item moved = label.Items[from];
                label.Items.erase(label.Items.begin() + long(from));
                label.Items.insert(label.Items.begin() + pick(int(label.Items.size()) + 1), moved);
                scene = std::make_unique<Scene>(label.Make());
            } else if (kind == 7) {
                const double zooms[] = {0.4, 1, 1.5, 2.25, 3};
                state.Zoom = zooms[pick(5)];
                state.OriginX = 30 + pick(100) * 0.37;
            } else if (kind == 8) {
                if (pick(2)) {
                    state.Dark = !state.Dark;
                } else {  // inline editing starts or ends: that element is not drawn meanwhile
                    state.InlineId = state.InlineId.empty()
                                         ? label.Items[size_t(pick(int(label.Items.size())))].Id
                                         : "";
                }
            } else {
                if (pick(2)) {
                    state.Grid = !state.Grid;
                } else {
                    state.GridColor = pick(2) ? 0xFF2E7AF2 : 0x8040C040;
                }
            }
            state.Label = scene.get();
            // FullRedraws is a running total, so an unchanged value after Update means the step
            // was handled by a partial redraw, or by none.
            const int64_t fulls = layer.FullRedraws();
            layer.Update(state);
            ASSERT_NE(layer.Pixels(), nullptr);
            if (selectionOnly) {
                EXPECT_EQ(layer.RedrawnPixels(), 0) << "step " << step;
            }
            if (layer.FullRedraws() == fulls) {
                ++partial;
            }
            const Bitmap full = CanvasLayer::Draw(state);
            // An assertion, not an expectation: later steps build on this layer, so one wrong
            // frame would only repeat itself in the steps after it.
            ASSERT_TRUE(SameBytes(*layer.Pixels(), full))
                << "label " << seed - 1 << " step " << step << " kind " << kind;
        }
        // More than half of the 300 steps must avoid a full redraw. Otherwise the comparison would
        // mostly set one full drawing against another and say little about the cache.
        EXPECT_GT(partial, 150);
    }
}

// Bounds the work of an update, since a layer that redrew everything each time would still be
// correct byte for byte. RedrawnPixels covers the latest Update only.
TEST(CanvasLayerTest, AMoveRedrawsOnlyWhereTheElementWasAndIs) {
    Label label = Shapes();
    auto scene = std::make_unique<Scene>(label.Make());
    LayerState state;
    state.Label = scene.get();
    state.Width = 800, state.Height = 600;
    state.OriginX = 30, state.OriginY = 30;
    CanvasLayer layer;
    layer.Update(state);
    const int64_t tile = 128 * 128;
    EXPECT_GE(layer.RedrawnPixels(), 800 * 600);
    // A view 800 by 600 touches at most 8 columns and 6 rows of 128-pixel tiles, wherever the tile
    // grid starts. Whole tiles are counted, so the number may exceed the view's own area.
    EXPECT_LE(layer.RedrawnPixels(), 8 * 6 * tile);
    // A small element moved: the one or few tiles under where it was and is.
    label.Items[0].X += 2;
    scene = std::make_unique<Scene>(label.Make());
    state.Label = scene.get();
    layer.Update(state);
    EXPECT_GT(layer.RedrawnPixels(), 0);
    // Four tiles are what a small area touches when it lies across a tile corner.
    EXPECT_LE(layer.RedrawnPixels(), 4 * tile);
    // A scroll draws at most the row of tiles it uncovers.
    state.OffsetY += 40;
    layer.Update(state);
    // A scroll of 40 is less than one tile, so at most one new row of up to 8 tiles comes into
    // view.
    EXPECT_LE(layer.RedrawnPixels(), 8 * tile);
    EXPECT_TRUE(SameBytes(*layer.Pixels(), CanvasLayer::Draw(state)));
}

// A pile of translucent parts around one spot, each overlapping the next: any part drawn out
// of its place in the stack shows.
Label Pile() {
    Label l;
    l.WidthPt = 200, l.HeightPt = 140;
    l.Pictures = {Picture(4), Picture(5)};
    const char* colors[] = {"#A0C02030", "#902060D0", "#B010A040", "#80E0A000", "#C0303030"};
    for (int n = 0; n < 14; ++n) {
        // Part 5 is the picture, 4 and 10 are rings, and the rest cycle by n % 4. X spans 60 to 96
        // and Y 40 to 56 with parts 40 by 26, so the unrotated frames all share the area from 96
        // to 100 across and 56 to 66 down.
        const int shape = n == 5 ? 4 : n % 6 == 4 ? 2 : n % 4;  // box, stroked, ring, text, picture
        l.Items.push_back({"p" + std::to_string(n), shape, 60.0 + (n % 5) * 9.0,
                           40.0 + (n % 3) * 8.0, 40, 26, colors[n % 5], n % 3 == 0 ? 3.0f : 0.8f,
                           float(n % 4 == 1 ? 20 : 0)});
    }
    return l;
}

// A drag of one part through a pile, one frame a step, as the editor's previews do: each
// frame the kept layer (with what it keeps below the dragged part) equals a drawing from
// nothing, whichever place the part has in the stack, whatever else changes meanwhile.
TEST(CanvasLayerTest, ADraggedPartKeepsItsPlaceInTheStack) {
    struct Case {
        const char* what;
        Label label;
        // The index at the start of the drag; the part is followed by its Id afterwards, as its
        // place may change.
        size_t dragged;
        double dx, dy;
        double scale;
        // Called after the dragged part has moved and before the Scene is made, so both changes
        // arrive in the same Update.
        std::function<void(Label&, int step)> meanwhile;  // another change during the drag
    };
    const auto nothing = [](Label&, int) {};
    const std::vector<Case> cases = {
        {"in the middle of the stack", Pile(), 7, 1.7, 0.9, 1, nothing},
        {"at the bottom", Pile(), 0, -1.3, 1.1, 1, nothing},
        {"on top", Pile(), 13, 1.1, -0.7, 1, nothing},
        {"a picture in the middle, device scale 1.5", Pile(), 5, 2.3, 1.9, 1.5, nothing},
        {"out over the paper's edge and back", Pile(), 7, 9.5, 0, 1,
         [](Label& l, int step) {
             // By step 9 the part is at 78 + 95 = 173 and reaches to 213, past the paper's 200.
             // This jump puts it at 2.5, and it ends at 50, back over the pile.
             if (step == 10) {
                 l.Items[7].X -= 180;
             }
         }},
        {"a part below changes meanwhile", Pile(), 9, 1.2, 0.4, 1,
         [](Label& l, int step) {
             // Happens on steps 2, 6, 10 and 14. What is kept below the dragged part has to be
             // renewed then, or the old position of p3 would stay visible.
             if (step % 4 == 2) {
                 l.Items[3].Y += 0.6;  // below the dragged one, under it
             }
             if (step == 9) {
                 l.Items[2].Color = "#FF00FF00";
             }
         }},
        {"a part above changes meanwhile", Pile(), 4, -1.2, 0.8, 1,
         [](Label& l, int step) {
             if (step % 3 == 1) {
                 l.Items[11].X += 0.9;
             }
         }},
        {"restacked mid-drag", Pile(), 6, 1.4, 1.0, 1,
         [](Label& l, int step) {
             // Takes the dragged p6 from place 6 to place 2, and p2 to p5 each move up one. The
             // picture p5 thereby lands on an even place, so it also changes its asset and gains a
             // clip.
             if (step == 6) {
                 std::rotate(l.Items.begin() + 2, l.Items.begin() + 6, l.Items.begin() + 7);
             }
         }},
        {"on a round label with pictures", Round(), 3, 1.9, 1.3, 1, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Label label = c.label;
        // The Id is saved because an index would name another part once the list is restacked.
        const std::string id = label.Items[c.dragged].Id;
        auto scene = std::make_unique<Scene>(label.Make());
        LayerState state;
        state.Label = scene.get();
        state.Zoom = 2;
        state.DeviceScale = c.scale;
        state.OriginX = 30.4, state.OriginY = 20.6;
        // The view grows with the device scale, so the same area of the label is visible: at 1.5
        // it is 930 by 630.
        state.Width = int32_t(620 * c.scale), state.Height = int32_t(420 * c.scale);
        CanvasLayer layer;
        // The first Update draws everything and must come before the loop, where no step may add a
        // full redraw.
        layer.Update(state);
        for (int step = 0; step < 16; ++step) {
            const auto it = std::find_if(label.Items.begin(), label.Items.end(),
                                         [&](const Item& i) { return i.Id == id; });
            it->X += c.dx;
            it->Y += c.dy;
            c.meanwhile(label, step);
            scene = std::make_unique<Scene>(label.Make());
            state.Label = scene.get();
            const int64_t fulls = layer.FullRedraws();
            layer.Update(state);
            ASSERT_NE(layer.Pixels(), nullptr);
            EXPECT_EQ(layer.FullRedraws(), fulls);
            ASSERT_TRUE(SameBytes(*layer.Pixels(), CanvasLayer::Draw(state))) << "step " << step;
        }
    }
}

TEST(CanvasLayerTest, PartsPastTheCapsAreLeftOutAndToldOnce) {
    Label label = Shapes();
    Scene good = label.Make();
    // A copy of the path list, so that the good scene stays unchanged for the comparison at the
    // end.
    auto paths = std::make_shared<std::vector<ScenePath>>(good.Paths());
    paths->push_back({"huge", "rectangle", "M0 0L1e30 0L1e30 1e30Z", 0, "#FF000000", false});
    paths->push_back({"nan", "rectangle", "M0 0L10 nan L5 5Z", 0, "#FF000000", false});
    paths->push_back({"empty", "text", "", 0, "#FF000000", false});
    paths->push_back({"broken", "text", "M 0 0 Q", 0, "#FF000000", false});
    paths->push_back({"badcolour", "rectangle", RectSvg(5, 5, 5, 5), 0, "#nope", false});
    Scene bad = good.Retain(paths);
    std::vector<std::string> told;
    // The callback keeps a reference to told, which is declared first and so outlives the layer.
    CanvasLayer layer([&](const std::string& m) { told.push_back(m); });
    LayerState state;
    state.Label = &bad;
    state.Width = 400, state.Height = 300;
    state.OriginX = 20, state.OriginY = 20;
    layer.Update(state);
    ASSERT_NE(layer.Pixels(), nullptr);
    // Five bad paths give one message in total, and a second Update of the same state adds none.
    EXPECT_EQ(told.size(), 1u);
    layer.Update(state);
    EXPECT_EQ(told.size(), 1u);
    // What could be drawn is drawn as without the bad parts.
    state.Label = &good;
    // The layer still holds the frame of the bad scene, as no Update follows the change of Label;
    // only Draw sees the good one.
    EXPECT_TRUE(SameBytes(*layer.Pixels(), CanvasLayer::Draw(state)));
}

TEST(CanvasLayerTest, ExtremeLabelsAndViewsDrawOrNothingWithoutThrowing) {
    // A label 0.1 × 10,000 mm at the largest zoom: only the tiles in view are drawn.
    Scene::Members m;
    // The factor is 72 / 25.4, points per millimetre.
    m.WidthPt = 0.1 * 2.834645669291339, m.HeightPt = 10000 * 2.834645669291339;
    m.Digest = "thin";
    m.Paths = std::make_shared<std::vector<ScenePath>>(std::vector<ScenePath>{
        {"a", "rectangle", RectSvg(0, 0, 0.2, 28346), 0, "#FF000000", false}});
    Scene thin(std::move(m));
    LayerState state;
    state.Label = &thin;
    state.Zoom = 16;
    state.Width = 640, state.Height = 480;
    state.OriginX = 300, state.OriginY = 100;
    state.OffsetY = 200000;
    CanvasLayer layer;
    layer.Update(state);
    ASSERT_NE(layer.Pixels(), nullptr);
    // 640 by 480 touches at most 6 columns and 5 rows of tiles, however long the label is.
    EXPECT_LE(layer.RedrawnPixels(), 6 * 5 * 128 * 128);
    // The bar starts at x = 300 and is 0.2 * 16 * 96 / 72, about 4.3 pixels wide, so 302 lies
    // inside it.
    EXPECT_EQ(layer.Pixels()->PixelAt(302, 100), 0xFF000000u);
    // Sizes and scales that are no view at all leave no layer.
    for (auto change : std::vector<std::function<void(LayerState&)>>{
             [](LayerState& s) { s.Width = 0; }, [](LayerState& s) { s.Height = -3; },
             [](LayerState& s) { s.Zoom = std::nan(""); },
             [](LayerState& s) { s.DeviceScale = INFINITY; }, [](LayerState& s) { s.Label = nullptr; }}) {
        // Each change spoils a fresh copy, so only one value is wrong at a time and state stays
        // usable for the check after the loop.
        LayerState bad = state;
        change(bad);
        layer.Update(bad);
        EXPECT_EQ(layer.Pixels(), nullptr);
    }
    // Offsets past any surface are clamped, not overflowed.
    state.OffsetX = 1e300;
    // The same layer must recover here, after the unusable views left it without pixels.
    layer.Update(state);
    EXPECT_NE(layer.Pixels(), nullptr);
}

TEST(CanvasLayerTest, EdgeCasesOfTheDrawing) {
    // No outline: rectangular white paper and a shadow below it in the light theme only.
    Scene plain = [] {
        Scene::Members m;
        m.WidthPt = 72, m.HeightPt = 36;
        m.Digest = "plain";
        return Scene(std::move(m));
    }();
    LayerState state;
    state.Label = &plain;
    state.Width = 200, state.Height = 120;
    state.OriginX = 20, state.OriginY = 20;
    const Bitmap light = CanvasLayer::Draw(state);
    EXPECT_EQ(light.PixelAt(50, 30), 0xFFFFFFFFu);           // paper
    EXPECT_EQ(light.PixelAt(150, 100), 0u);                   // far from the paper: clear
    // 36 points are 48 pixels here, so the paper that starts at 20 ends at 68.
    const uint32_t below = light.PixelAt(60, 20 + 48 + 3);    // 3 px under the bottom edge
    EXPECT_GT(below >> 24, 10u);
    EXPECT_LT(below >> 24, 80u);
    // Pixels read as 0xAARRGGBB, so this compares blue with red; a neutral grey shadow would have
    // them equal and fail.
    EXPECT_GT(below & 0xFF, (below >> 16) & 0xFF);  // blue-grey #1F4F72
    EXPECT_EQ(light.PixelAt(60, 20 + 48 + 40), 0u);
    state.Dark = true;
    EXPECT_EQ(CanvasLayer::Draw(state).PixelAt(60, 20 + 48 + 3), 0u);

    // Stroke 0 fills, 0.5 strokes only, −1 paints nothing.
    auto one = [](float stroke) {
        Scene::Members m;
        m.WidthPt = 72, m.HeightPt = 72;
        m.Digest = "one";
        m.Paths = std::make_shared<std::vector<ScenePath>>(std::vector<ScenePath>{
            {"a", "rectangle", RectSvg(9, 9, 54, 54), stroke, "#FF000000", false}});
        return Scene(std::move(m));
    };
    struct Case {
        float stroke;
        bool centre, edge;  // inked
    };
    for (const Case c : {Case{0, true, true}, Case{0.5f, false, true}, Case{-1, false, false}}) {
        Scene s = one(c.stroke);
        LayerState st;
        st.Label = &s;
        st.Width = 140, st.Height = 140;
        // At 96 pixels to 72 points, 0.75 * 96 / 72 = 1, so the coordinates of the square, 9 to
        // 63, can be read directly as pixels.
        st.Zoom = 0.75;  // one point is one pixel
        const Bitmap b = CanvasLayer::Draw(st);
        EXPECT_EQ(b.PixelAt(36, 36) != 0xFFFFFFFFu, c.centre) << c.stroke;
        // The 0.5 stroke is centred on x = 9 and covers only part of that pixel, so the test asks
        // for anything but white instead of full black.
        EXPECT_EQ(b.PixelAt(9, 36) != 0xFFFFFFFFu, c.edge) << c.stroke;
        EXPECT_EQ(b.PixelAt(4, 36), 0xFFFFFFFFu) << c.stroke;
    }

    // The element edited inline is not drawn from the scene.
    Scene s = one(0);
    LayerState st;
    st.Label = &s;
    st.Width = 140, st.Height = 140;
    st.Zoom = 0.75;
    st.InlineId = "a";
    EXPECT_EQ(CanvasLayer::Draw(st).PixelAt(36, 36), 0xFFFFFFFFu);

    // An element hanging over the edge shows outside the paper; its picture is cut there.
    Label over;
    over.WidthPt = 80, over.HeightPt = 80;
    over.Pictures = {Picture(3)};
    // The picture is at place 1, so it has no elliptical clip and only the paper can cut it. Its
    // frame is a path and may still show outside, which is why the pixels tested lie well away
    // from its lines.
    over.Items = {{"hang", 0, 60, 10, 40, 10, "#FF000000"}, {"pic", 4, 60, 40, 40, 20, "", 0, 0}};
    Scene o = over.Make();
    LayerState os;
    os.Label = &o;
    os.Zoom = 0.75;
    os.Width = 300, os.Height = 200;
    // The dark theme draws no shadow, so pixels outside the paper can be compared with exact
    // values.
    os.Dark = true;
    const Bitmap drawn = CanvasLayer::Draw(os);
    EXPECT_EQ(drawn.PixelAt(90, 15), 0xFF000000u);  // overhang, outside the paper
    EXPECT_EQ(drawn.PixelAt(70, 15), 0xFF000000u);  // inside
    EXPECT_EQ(drawn.PixelAt(90, 50), 0u);           // the picture stops at the paper's edge
    EXPECT_NE(drawn.PixelAt(70, 50), 0xFFFFFFFFu);  // and shows inside it
}

}  // namespace
}  // namespace daduz
