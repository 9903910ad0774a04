#include "DuviduDesign/VelmorSemanticColor.h"
#include "VelmorMac/Views/MacMenuBarIcon/MacMenuBarStatusImage.h"
#include "support/View/RenderedView.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using Badge = MacMenuBarIconModel::Badge;
using Ring = MacMenuBarIconModel::Ring;

/// The colour at a point of the icon, in points from its top-left corner.
QColor at(const QImage& image, double x, double y) {
    const double scale = image.devicePixelRatio();
    return image.pixelColor(int(x * scale), int(y * scale));
}

/// Whether the pixel is that token's colour, drawn opaque.
bool is(const QColor& seen, std::string_view token) {
    const auto& wanted = VelmorSemanticColor::definition(token).value;
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.04; };
    return near(wanted.red, seen.redF()) && near(wanted.green, seen.greenF()) &&
           near(wanted.blue, seen.blueF()) && seen.alphaF() > 0.9;
}

/// The middle of each ring's line at twelve, three, six and nine o'clock.
template <class Seen>
struct Clock {
    Seen twelve, three, six, nine;
};
template <class Sample>
auto clockOf(const QImage& image, std::size_t ring, Sample sample) {
    const auto& shape = MacMenuBarIconView::geometry[ring];
    const double onLine = shape.offset + shape.lineWidth() / 2;
    const double far = MacMenuBarIconView::side - onLine;
    return Clock<std::invoke_result_t<Sample, QColor>>{
        sample(at(image, 9, onLine)), sample(at(image, far, 9)), sample(at(image, 9, far)),
        sample(at(image, onLine, 9))};
}

TEST(MacMenuBarIconView, KeepsItsThreeRingsOnOneCentre) {
    for (const auto& shape : MacMenuBarIconView::geometry)
        EXPECT_DOUBLE_EQ(shape.offset + shape.diameter / 2, 9);
    EXPECT_DOUBLE_EQ(MacMenuBarIconView::geometry[0].lineWidth(), 1.8);
    EXPECT_DOUBLE_EQ(MacMenuBarIconView::geometry[1].lineWidth(), 1.8);
    EXPECT_DOUBLE_EQ(MacMenuBarIconView::geometry[2].lineWidth(), 1.65);
}

TEST(MacMenuBarIconView, FillsEachArcClockwiseFromTwelveInTheColourOfItsUse) {
    struct Case {
        Ring ring;
        std::string_view colour;
        /// How many of three, six and nine o'clock the arc reaches; half a turn ends on six.
        int reaches;
    };
    const Case cases[] = {
        {{.usedPermille = 260}, "green", 1},
        {{.usedPermille = 499}, "green", -1},
        {{.usedPermille = 500}, "ember", -1},
        {{.usedPermille = 800}, "ember", 3},
        {{.usedPermille = 1200}, "ember", 3},
        {{.usedPermille = 0, .blocked = true}, "red", 3},
        {{.usedPermille = 0, .blocked = true, .isStale = true}, "muted", 3},
        {{.usedPermille = 600, .isStale = true}, "muted", 2},
    };
    for (const Case& sample : cases) {
        const QImage image = MacMenuBarStatusImage::render({sample.ring}, Badge::none);
        const auto arc = clockOf(image, 0, [&](QColor seen) { return is(seen, sample.colour); });
        EXPECT_TRUE(arc.twelve) << sample.ring.usedPermille.value_or(0);
        if (sample.reaches >= 0) {
            EXPECT_EQ(int(arc.three) + int(arc.six) + int(arc.nine), sample.reaches)
                << sample.ring.usedPermille.value_or(0);
        }
        EXPECT_EQ(arc.nine, sample.reaches == 3) << "clockwise";
    }
}

TEST(MacMenuBarIconView, DrawsOnlyTracksWhereThereIsNoUsedShare) {
    const auto isTrack = [](QColor seen) {
        return seen.alpha() > 0 && seen.alpha() < 120 && seen.red() == seen.blue();
    };
    // A blocked ring without a used share, and rings beyond the given ones, draw their tracks.
    const QImage image = MacMenuBarStatusImage::render({{.blocked = true}}, Badge::none);
    for (std::size_t ring = 0; ring < 3; ++ring) {
        const auto track = clockOf(image, ring, isTrack);
        EXPECT_TRUE(track.twelve && track.three && track.six && track.nine) << ring;
    }
    // Only the outer ring of one login can show an arc.
    const QImage one = MacMenuBarStatusImage::render({{.usedPermille = 1000}}, Badge::none);
    EXPECT_TRUE(is(at(one, 9, 0.9), "ember"));
    EXPECT_TRUE(isTrack(at(one, 9, 3.9)));
}

TEST(MacMenuBarIconView, StopsEveryArcAndShowsItsDotWhileTheServiceIsStopped) {
    const std::vector<Ring> rings(4, Ring{.usedPermille = 900});
    const QImage stopped = MacMenuBarStatusImage::render(rings, Badge::duvidudStopped);
    EXPECT_TRUE(is(at(stopped, 16.5, 1.5), "red"));
    for (std::size_t ring = 0; ring < 3; ++ring)
        EXPECT_EQ(clockOf(stopped, ring, [](QColor seen) { return seen.alpha(); }).twelve, 31)
            << ring;

    const QImage setup = MacMenuBarStatusImage::render(rings, Badge::needsSetup);
    EXPECT_TRUE(is(at(setup, 16.5, 1.5), "ember"));
    EXPECT_TRUE(is(at(setup, 9, 3.9), "ember")) << "arcs as usual";
    EXPECT_EQ(at(MacMenuBarStatusImage::render(rings, Badge::none), 16.5, 1.5).alpha(), 0);
}

TEST(MacMenuBarIconView, CountsEveryLoginInItsLabel) {
    const auto label = [](std::size_t count, Badge badge) {
        return MacMenuBarIconView{std::vector<Ring>(count), badge}.accessibilityLabel();
    };
    EXPECT_EQ(label(0, Badge::none), "Velmor, no logins");
    EXPECT_EQ(label(1, Badge::none), "Velmor, 1 login");
    EXPECT_EQ(label(2, Badge::needsSetup), "Velmor, 2 logins, needs setup");
    EXPECT_EQ(label(5, Badge::duvidudStopped), "Velmor, 5 logins, duvidud stopped");
}

TEST(MacMenuBarStatusImage, IsEighteenPointsAtScaleTwo) {
    const QImage image = MacMenuBarStatusImage::render({}, Badge::none);
    EXPECT_EQ(image.size(), QSize(36, 36));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(18, 18));
    EXPECT_TRUE(image.hasAlphaChannel());
}

TEST(MacMenuBarStatusImage, DrawsEveryState) {
    struct Picture {
        std::string_view name;
        std::vector<Ring> rings;
        Badge badge;
    };
    const std::vector<Picture> pictures{
        {"none", {}, Badge::none},
        {"three",
         {{.usedPermille = 820}, {.usedPermille = 310}, {.usedPermille = 0, .blocked = true}},
         Badge::none},
        {"stale-and-setup", {{.usedPermille = 650, .isStale = true}, {}}, Badge::needsSetup},
        {"stopped", {{.usedPermille = 900}, {.usedPermille = 100}}, Badge::duvidudStopped},
    };
    // Each state as the menu bar shows it, and eight times as large to look at.
    for (const Picture& picture : pictures) {
        const QImage image = MacMenuBarStatusImage::render(picture.rings, picture.badge);
        QImage large(image.size() * 4, QImage::Format_ARGB32_Premultiplied);
        large.fill(QColor(40, 40, 40));
        QPainter(&large).drawImage(QRect(QPoint(), large.size()), image);
        const auto name = (pictureFolder() / picture.name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(name + "@2x.png")));
        EXPECT_TRUE(large.save(QString::fromStdString(name + "-large.png")));
    }
}

} // namespace
} // namespace velmor::testing
