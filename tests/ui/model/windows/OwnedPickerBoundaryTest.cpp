/*
 * Drives an OwnedPickerBoundary through presses, releases and picker runs, and checks when an
 * earlier press still counts as the origin of a release. A press is kept just while a picker
 * opened through Styles() runs, and a later release has to agree with it by pointer, button, time
 * and run. The boundary shares Styles() and clock_ with the fixture, so opening or ending a
 * picker, or advancing the clock, changes its answers without any call to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/model/appearance/StylesFixture.h"
#include "ui/model/windows/OwnedPickerBoundary.h"

namespace daduz::testing {
namespace {

class OwnedPickerBoundaryTest : public StylesTest {};

TEST_F(OwnedPickerBoundaryTest, PressesAreRecordedOncePerRunAndForgottenAfterASecond) {
    OwnedPickerBoundary boundary(Styles(), clock_, clock_);
    boundary.Press(1, 1, "editor", {"editor.toolbar.root"}, 10);
    EXPECT_TRUE(boundary.Origins().empty()) << "no picker runs";
    EXPECT_FALSE(boundary.ConsumesRelease(1, "editor"));

    const uint64_t token = Styles().OpenPicker();
    boundary.Press(1, 1, "editor", {"editor.toolbar.root"}, 10);
    // Pointer and time differ from the first press, yet this one is dropped: the run keeps its
    // first press.
    boundary.Press(2, 1, "editor", {"editor.toolbar.root"}, 11);
    ASSERT_EQ(boundary.Origins().size(), 1u) << "one press per picker run";
    EXPECT_EQ(boundary.Origins()[0].Token, token);
    EXPECT_TRUE(boundary.HasOrigin(1));
    EXPECT_FALSE(boundary.HasOrigin(2));
    // A picker runs: releases outside the appearance windows are taken even without origin.
    EXPECT_TRUE(boundary.ConsumesRelease(2, "editor"));
    EXPECT_FALSE(boundary.ConsumesRelease(2, "appearance"));
    // Age goes by clock_, not by the event times 10 and 11. At 999 ms the origin holds, at exactly
    // 1000 it is gone.
    clock_.Advance(999);
    EXPECT_TRUE(boundary.HasOrigin(1));
    clock_.Advance(1);
    EXPECT_FALSE(boundary.HasOrigin(1)) << "1000 ms later the press is forgotten";
}

TEST_F(OwnedPickerBoundaryTest, ReleasesMatchTheirPressByPointerButtonAndTime) {
    OwnedPickerBoundary boundary(Styles(), clock_, clock_);
    Styles().OpenPicker();
    boundary.Press(1, 1, "editor", {"editor.toolbar.root"}, 100);
    EXPECT_FALSE(boundary.Release(2, "editor", {}, 1, 200)) << "another pointer";
    EXPECT_FALSE(boundary.Release(1, "editor", {}, 2, 200)) << "another button";
    EXPECT_FALSE(boundary.Release(1, "editor", {}, 1, 50)) << "earlier than the press";
    EXPECT_TRUE(boundary.HasOrigin(1));
    // Window and target differ from the press, but pointer, button and time agree, which is enough
    // to use the origin up.
    boundary.Release(1, "home", {"home.recents.row"}, 1, 200);
    EXPECT_FALSE(boundary.HasOrigin(1)) << "matched once, then gone";
    EXPECT_FALSE(boundary.Release(1, "editor", {}, 1, 300));

    // The press of an earlier picker run does not reach the next one.
    boundary.Press(3, 1, "editor", {"editor.toolbar.root"}, 400);
    Styles().EndPicker("escape");
    Styles().OpenPicker();
    // Pointer, button, window and time order all fit the press at 400, so just the change of run
    // can refuse this release.
    EXPECT_FALSE(boundary.Release(3, "editor", {"editor.toolbar.root"}, 1, 500));
}

TEST_F(OwnedPickerBoundaryTest, ProtectedWindowsNeverStartAPick) {
    OwnedPickerBoundary boundary(Styles(), clock_, clock_);
    EXPECT_FALSE(boundary.PressAndSelect(1, 1, "editor", {"editor.toolbar.root"}, 1));
    Styles().OpenPicker();
    EXPECT_FALSE(boundary.PressAndSelect(1, 1, "appearance", {"appearance.toolbar.cancel"}, 1));
    EXPECT_TRUE(boundary.Origins().empty());
}

}  // namespace
}  // namespace daduz::testing
