#include "MacViewTest.h"
#include "QRCodeReader.h"
#include "VelmorMac/Views/MacBoardChrome/MacBoardChrome.h"
#include "VelmorMac/Views/MacPairView/MacPairQRMatrix.h"
#include "VelmorMac/Views/MacPairView/MacPairQRTile.h"
#include "peer/StandIn.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

const QColor accent(232, 227, 210);
const QColor onAccent(27, 31, 26);
const QColor ground(17, 21, 18);

// The tile on the popover's ground, with room for its glows.
constexpr const char* qrView = R"(
    import QtQuick
    import VelmorMacViews
    Rectangle {
        required property string payload
        width: 320; height: 320
        color: MacBoardRawColor.popover
        MacPairQRView { x: 20; y: 20; payload: parent.payload }
    })";

/// The grid as a plain code: a pixel a module, and the four modules of quiet zone a scanner needs.
QImage plainPicture(const MacPairQRMatrix::Result& matrix) {
    constexpr int scale = 4;
    constexpr int quiet = 4;
    const int side = (matrix.moduleCount + 2 * quiet) * scale;
    QImage picture(side, side, QImage::Format_Grayscale8);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int row = 0; row < matrix.moduleCount; ++row)
        for (int column = 0; column < matrix.moduleCount; ++column)
            if (matrix.modules[row][column])
                painter.fillRect((column + quiet) * scale, (row + quiet) * scale, scale, scale,
                                 Qt::black);
    return picture;
}

QColor pixel(const QImage& picture, QPointF tilePoint, int scale) {
    // The tile lies at (20, 20) in the test's frame.
    return picture.pixelColor(static_cast<int>((tilePoint.x() + 20) * scale),
                              static_cast<int>((tilePoint.y() + 20) * scale));
}

TEST(MacPairQRMatrix, GivesTheStandardGridOfThePayload) {
    for (const std::string payload : {"velmor1:AAAA", "velmor1:ABCDEFGHIJKLMNOP"}) {
        const auto matrix = MacPairQRMatrix::build(payload, "M");
        ASSERT_TRUE(matrix);
        EXPECT_EQ(matrix->modules.size(), std::size_t(matrix->moduleCount));
        EXPECT_EQ(matrix->modules.at(0).size(), std::size_t(matrix->moduleCount));
        EXPECT_EQ(matrix->version, (matrix->moduleCount - 17) / 4);
        EXPECT_EQ(readQRCodes(plainPicture(*matrix)), std::vector{payload});
    }
    // Version 1 at level M holds 14 bytes.
    EXPECT_EQ(MacPairQRMatrix::build(std::string(14, 'a'), "M")->moduleCount, 21);
    EXPECT_EQ(MacPairQRMatrix::build(std::string(14, 'a'), "M")->version, 1);
    EXPECT_EQ(MacPairQRMatrix::build(std::string(15, 'a'), "M")->moduleCount, 25);
    EXPECT_EQ(MacPairQRMatrix::build(std::string(15, 'a'), "M")->version, 2);

    // Row 0 of the top-left finder is dark from column 0 to 6, then light.
    const auto matrix = MacPairQRMatrix::build("velmor1:AAAA", "M");
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(matrix->modules[0][column], column < 7) << column;
    EXPECT_FALSE(matrix->modules[1][1]);
    EXPECT_TRUE(matrix->modules[2][2]);
}

TEST(MacPairQRMatrix, GivesNothingForWhatNoCodeCanHold) {
    EXPECT_FALSE(MacPairQRMatrix::build("", "M"));
    EXPECT_FALSE(MacPairQRMatrix::build("velmor1:AAAA", "X"));
    EXPECT_FALSE(MacPairQRMatrix::build("velmor1:AAAA", ""));
    // Version 40 at level M holds 2331 bytes.
    EXPECT_TRUE(MacPairQRMatrix::build(std::string(2331, 'a'), "M"));
    EXPECT_FALSE(MacPairQRMatrix::build(std::string(2332, 'a'), "M"));
}

TEST(MacPairQRView, DrawsAnOfferThatAScannerReadsBackExactly) {
    StandIn service;
    const std::string payload = service.call("invite")["qr_payload"];
    ASSERT_TRUE(payload.starts_with("velmor1:"));
    RenderedView view(qrView, {{"payload", QString::fromStdString(payload)}});
    const std::filesystem::path saved = view.save("offer");
    for (const char* scale : {"@1x.png", "@2x.png"}) {
        std::filesystem::path file = saved;
        file.replace_filename("offer" + std::string(scale));
        const QImage picture(QString::fromStdString(file.string()));
        ASSERT_FALSE(picture.isNull()) << file;
        EXPECT_EQ(readQRCodes(picture), std::vector{payload}) << file;
    }
}

TEST(MacPairQRView, PaintsDotsFindersAndAClearCentreWhereTheGridSaysSo) {
    // 14 bytes: a 21 by 21 grid, whose far finders start at column and row 14.
    const std::string payload = "velmor1:ABCDEF";
    const auto matrix = *MacPairQRMatrix::build(payload, "M");
    ASSERT_EQ(matrix.moduleCount, 21);
    RenderedView view(qrView, {{"payload", QString::fromStdString(payload)}});
    view.save("version-1");
    const double pitch = 240.0 / 21;
    const auto cellCentre = [&](double row, double column) {
        return QPointF(20 + (column + 0.5) * pitch, 20 + (row + 0.5) * pitch);
    };
    for (const int scale : {1, 2}) {
        const QImage picture = view.render(scale);
        // Each finder: dark outer ring, light ring, dark core.
        for (const QPointF origin : {QPointF(0, 0), QPointF(0, 14), QPointF(14, 0)}) {
            EXPECT_EQ(pixel(picture, cellCentre(origin.x() + 3, origin.y()), scale), onAccent);
            EXPECT_EQ(pixel(picture, cellCentre(origin.x() + 3, origin.y() + 1), scale), accent);
            EXPECT_EQ(pixel(picture, cellCentre(origin.x() + 3, origin.y() + 3), scale), onAccent);
        }
        // Outside the finders and the centre, each module's centre has its own colour: rows are
        // rows and columns columns.
        for (int row = 8; row < 13; ++row)
            for (const int column : {0, 1, 2, 3, 4, 5, 17, 18, 19, 20})
                EXPECT_EQ(pixel(picture, cellCentre(row, column), scale),
                          matrix.modules[row][column] ? onAccent : accent)
                    << row << "," << column << " at " << scale;
        // The centre mark's ground, on a clear field, and the margin's light.
        EXPECT_EQ(pixel(picture, QPointF(122, 140), scale), ground);
        EXPECT_EQ(pixel(picture, QPointF(10, 140), scale), accent);
        // The tile's corner is cut away.
        EXPECT_NE(pixel(picture, QPointF(1, 1), scale), accent);
    }
}

TEST(MacPairQRView, FramesTheCentreMarkInLightWithoutADarkFringe) {
    // A 21 by 21 grid clears the cells 8 to 12 on both axes: no dot lies from 111.4 to 168.6.
    RenderedView view(qrView, {{"payload", "velmor1:ABCDEF"}});
    view.save("centre-mark");
    const auto near = [](QColor colour, QColor wanted) {
        constexpr int tolerance = 4;
        return std::abs(colour.red() - wanted.red()) <= tolerance &&
               std::abs(colour.green() - wanted.green()) <= tolerance &&
               std::abs(colour.blue() - wanted.blue()) <= tolerance;
    };
    for (const int scale : {1, 2}) {
        const QImage picture = view.render(scale);
        // Outward across each side of the mark, from its ground between the icon and the outline
        // to the clear field: the ground meets the light outline in at most one blended pixel, and
        // from there on all is light.
        const QPoint centre = QPoint(140 + 20, 140 + 20) * scale;
        std::vector<std::string> unclean;
        for (const QPoint outward : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint across(outward.y(), outward.x());
            for (int offset = -8 * scale; offset <= 8 * scale; ++offset) {
                const QPoint line = centre + offset * across;
                std::string colours;
                int blended = 0;
                bool inLight = false;
                bool clean = near(picture.pixelColor(line + 19 * scale * outward), ground);
                for (int step = 19 * scale; step <= 27 * scale; ++step) {
                    const QColor colour = picture.pixelColor(line + step * outward);
                    colours += " " + colour.name().toStdString();
                    if (near(colour, accent))
                        inLight = true;
                    else if (inLight || (!near(colour, ground) && ++blended > 1))
                        clean = false;
                }
                if (!clean || !inLight)
                    unclean.push_back(std::to_string(outward.x()) + "," +
                                      std::to_string(outward.y()) + " across " +
                                      std::to_string(offset) + ":" + colours);
            }
        }
        EXPECT_TRUE(unclean.empty())
            << unclean.size() << " lines at " << scale << "x, such as " << unclean.front();
    }
}

TEST(MacPairQRView, ShowsABlankTileWithoutACode) {
    RenderedView view(qrView, {{"payload", ""}});
    view.save("blank");
    const auto* tile = view.root()->findChild<MacPairQRTile*>();
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->hasCode());
    const QImage picture = view.render(1);
    for (const QPointF point : {QPointF(140, 140), QPointF(30, 30), QPointF(250, 40)})
        EXPECT_EQ(pixel(picture, point, 1), accent);
    EXPECT_TRUE(readQRCodes(picture).empty());
    // The glows still show around it.
    EXPECT_NE(picture.pixelColor(15, 160), QColor(MacBoardRawColor::popover()));
}

} // namespace
} // namespace velmor::testing
