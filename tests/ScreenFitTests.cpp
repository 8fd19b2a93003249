// Windows fit the screen they open on: the scale steps down until the largest window fits,
// and the main window, the About box and the upgrade wizard open whole on screens of several
// sizes at several desktop scales (the real editor, each time on an Xvfb of its own).
#include <gtest/gtest.h>

#include <app/DesktopScale.h>
#include <core/Veltro.h>
#include <editor/AboutComponent.h>
#include <editor/ContentComponent.h>
#include <model/ValueLabels.h>
#include <wizard/FirmwareUpgradeComponent.h>
#include <upgrade/ProductCatalogue.h>

#include "support/PrivateXServer.h"
#include "support/XDisplayTools.h"
#include "support/TempSettingsFolder.h"

#include <sys/stat.h>

using namespace zelmo;

// Covers the choice of scale by numbers alone, with no window or X server, so it runs anywhere.
TEST (DesktopScaleFit, StepsDownUntilTheLargestWindowFits)
{
    const auto room = DesktopScale::roomNeeded;
    // The main window is 864 wide at scale 1. On 1280 x 800 a scale of 1.5 needs 1296 and is too
    // wide, while 1.25 needs 1080 and fits. The two 1920 wide cases bound the height needed: 1080
    // / 2 = 540 is enough and 1000 / 2 = 500 is not.
    const struct { double wanted; int width, height; double expected; } cases[] {
        { 2.0, 1280, 800, 1.25 },     // 1728 × 876 would hang over every edge
        { 2.0, 1920, 1080, 2.0 },
        { 2.0, 1920, 1000, 1.75 },    // wide enough, not tall enough for the wizard
        { 1.0, 1280, 1024, 1.0 },
        { 1.0, 1024, 600, 1.0 },
        { 1.0, 800, 600, 0.75 },
        { 1.0, 640, 480, 0.5 },
        { 1.0, 320, 200, 0.5 },       // never smaller than that
        { 1.5, 1280, 720, 1.25 },
        { 1.3, 1100, 700, 1.25 },     // a scale from Xft.dpi steps to the multiple below it
        { 1.3, 1280, 1024, 1.3 },
        { 3.0, 2560, 1440, 2.75 },
        { 4.0, 3840, 2160, 4.0 },
    };

    for (const auto& c : cases)
    {
        const auto scale = DesktopScale::fittingScale (c.wanted, room, { c.width, c.height });
        // An exact comparison is fair: the steps are quarters, which a double holds exactly, and a
        // wanted scale that fits comes back untouched, as 1.3 does on 1280 x 1024.
        EXPECT_DOUBLE_EQ (scale, c.expected) << "scale " << c.wanted << " on " << c.width << " x " << c.height;

        // At the smallest scale the room may still be larger than the screen: on 320 x 200 half of
        // 864 is 432, wider than the screen. Fitting can be demanded only above it.
        if (c.expected > DesktopScale::smallest)
        {
            EXPECT_LE (room.x * scale, c.width);
            EXPECT_LE (room.y * scale, c.height);
        }
    }
}

TEST (DesktopScaleFit, PlacedCentredAndWholeWithItsTitleBar)
{
    // The title bar lies above the window's own rectangle, so its height has to be kept free in
    // addition to the window's.
    const auto titleBar = DesktopScale::titleBarRoom;
    // The areas do not all start at 0, 0: placing must add the area's own origin, which is
    // negative for a monitor left of the first. The last area is exactly the window plus its title
    // bar and leaves a single possible position.
    const struct { juce::Rectangle<int> area; juce::Point<int> size; } cases[] {
        { { 0, 0, 1024, 819 }, { 864, 438 } },
        { { 0, 27, 1280, 773 }, { 864, 438 } },       // a panel along the top
        { { 1280, 0, 1024, 768 }, { 864, 438 } },     // a second monitor right of the first
        { { -1024, 0, 1024, 768 }, { 864, 438 } },
        { { 0, 0, 864, 438 + titleBar }, { 864, 438 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        const auto placed = DesktopScale::placeWithin (c.area, c.size);
        EXPECT_EQ (placed.getWidth(), c.size.x);
        EXPECT_EQ (placed.getHeight(), c.size.y);
        // withTop moves the upper edge and leaves the lower one where it is, so this rectangle is
        // the window grown upwards by its title bar, and all of that must be inside.
        EXPECT_TRUE (c.area.contains (placed.withTop (placed.getY() - titleBar))) << placed.toString();
        // One pixel of tolerance, because halving an odd difference in whole pixels rounds.
        EXPECT_NEAR (placed.getCentreX(), c.area.getCentreX(), 1);
    }

    // Too small an area: the title bar and the top left stay on it.
    const auto placed = DesktopScale::placeWithin ({ 0, 0, 600, 300 }, { 864, 438 });
    // Centring would put the left edge at (600 - 864) / 2 = -132. It is held at 0 instead, and the
    // top just below the title bar, so the window can still be dragged by it.
    EXPECT_EQ (placed.getPosition(), juce::Point<int> (0, titleBar));
}

// Ties the constants the scale is computed from to the real components: if one of them grows, this
// fails before a window hangs over a small screen.
TEST (DesktopScaleFit, RoomCoversTheMainWindowTheAboutBoxAndTheWizard)
{
    Veltro::getInstance();

    {
        // The panel listens to the session: it goes before the central object.
        const ContentComponent panel;
        // Nothing is put on a desktop; the sizes are those the components have once their
        // constructors return, at scale 1.
        EXPECT_EQ (panel.getWidth(), DesktopScale::mainWindowWidth);
        EXPECT_EQ (panel.getHeight(), DesktopScale::mainWindowHeight);

        const AboutComponent about;
        const orvex::FirmwareUpgradeComponent wizard (orvex::vLarnoProductId, true);

        // The casts give both pointers one type, without which the braced list has no element type
        // to loop over.
        for (const juce::Component* dialog : { static_cast<const juce::Component*> (&about), static_cast<const juce::Component*> (&wizard) })
        {
            // Dialogs need only stay within the limit, while the main window above must match its
            // constants exactly.
            EXPECT_LE (dialog->getWidth(), DesktopScale::largestDialogWidth);
            EXPECT_LE (dialog->getHeight(), DesktopScale::largestDialogHeight);
        }
    }

    Veltro::deleteInstance();
}

// Starts the real program once for each screen and walks it from the main window to the About box,
// the warning and the wizard. Each window must be found before the next key or click is sent,
// since that input goes to the window just found.
TEST (AppScreenFit, MainWindowAboutBoxAndWizardOpenWholeOnEveryScreen)
{
    const struct { int width, height; int gdkScale; } cases[] {
        { 1280, 800, 2 },      // the main window alone would be 1728 × 876
        { 1920, 1080, 2 },
        { 1280, 1024, 1 },
        { 800, 600, 1 },
        { 2560, 1440, 3 },
    };

    const juce::String title = juce::String ("V-Larno Zelmo V") + ZELMO_PROJECT_VERSION;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ", GDK_SCALE=" + juce::String (c.gdkScale));

        // Declared before the settings folder and the program, so it is destroyed after them and
        // the display outlives its client.
        PrivateXServer screen (c.width, c.height);

        // Skipping leaves the whole test, not just this screen: without Xvfb the other sizes could
        // not run either.
        if (! screen.isRunning())
            GTEST_SKIP() << "needs Xvfb (make deps installs it)";

        const juce::Rectangle<int> area (0, 0, c.width, c.height);
        const TempSettingsFolder settings;
        // This only picks an unused name; the folder itself is made on the next line.
        const auto runtime = juce::File::createTempFile ("zelmo-runtime");
        runtime.createDirectory();
        // The XDG rules want the runtime folder open to its owner alone, and programs may refuse
        // one that is not.
        chmod (runtime.getFullPathName().toRawUTF8(), 0700);

        SpawnedProcess app ({ ZELMO_APP_PATH }, { { "DISPLAY=" + screen.getName().toStdString(),
                                                    "GDK_SCALE=" + std::to_string (c.gdkScale),
                                                    "XDG_CONFIG_HOME=" + settings.folder.getFullPathName().toStdString(),
                                                    "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString() }, {} });

        const auto display = screen.getName();
        const auto window = waitForWindow (display, title);
        // Fatal, as all later steps need this window. The program's own output is shown, since it
        // may say why no window came.
        ASSERT_TRUE (window.isNotEmpty()) << app.getOutput();

        // The scale the program should have picked for itself. With GDK_SCALE=2 on 1280 x 800 that
        // is 1.25, so the main window should be 864 × 1.25 = 1080 pixels wide.
        const auto scale = DesktopScale::fittingScale (c.gdkScale, DesktopScale::roomNeeded, { c.width, c.height });
        const auto main = geometryOf (display, window);
        EXPECT_EQ (main.width, juce::roundToInt (DesktopScale::mainWindowWidth * scale));
        EXPECT_EQ (main.height, juce::roundToInt (DesktopScale::mainWindowHeight * scale));
        EXPECT_TRUE (area.contains (main.toRectangle())) << "main window at " << main.toRectangle().toString();

        pressKey (display, window, "F1");
        const auto about = waitForWindow (display, "About V-Larno Zelmo", window);
        ASSERT_TRUE (about.isNotEmpty());
        const auto aboutBox = geometryOf (display, about);
        EXPECT_TRUE (area.contains (aboutBox.toRectangle())) << "About box at " << aboutBox.toRectangle().toString();
        pressKey (display, about, "Escape");
        ASSERT_TRUE (waitUntilGone (display, "About V-Larno Zelmo", about)) << "the About box, modal, would take the click";

        // "Firmware Upgrade", bottom left; the warning box before the wizard takes Return for OK.
        runOn (display, { "xdotool", "mousemove", "--window", window, juce::String (juce::roundToInt ((65 + 47) * scale)),
                          juce::String (juce::roundToInt ((DesktopScale::mainWindowHeight - 33 + 11) * scale)), "click", "1" });
        // The click was given in the window's own coordinates, scaled like its contents: at 1.25
        // the point 112, 416 becomes 140, 520. If the button moves in the layout, this wait is
        // what fails.
        const auto warning = waitForWindow (display, "Firmware Upgrader about to start", window);
        ASSERT_TRUE (warning.isNotEmpty());
        const auto warningBox = geometryOf (display, warning);
        EXPECT_TRUE (area.contains (warningBox.toRectangle())) << "warning at " << warningBox.toRectangle().toString();
        pressKey (display, warning, "Return");

        // This title is also the beginning of the warning's title, whose window is passed along
        // here.
        const auto wizard = waitForWindow (display, "Firmware Upgrade", warning);
        ASSERT_TRUE (wizard.isNotEmpty());
        const auto wizardBox = geometryOf (display, wizard);
        EXPECT_TRUE (area.contains (wizardBox.toRectangle())) << "wizard at " << wizardBox.toRectangle().toString();

        // Killed outright, as the open wizard need not be closed step by step. The wait comes
        // before the runtime folder is deleted, so the program is not still using it.
        app.sendSignal (SIGKILL);
        app.waitForExit();
        runtime.deleteRecursively();
    }
}
