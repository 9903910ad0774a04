#pragma once

#include "DuviduDesign/VelmorSemanticColor.h"

#include <optional>

namespace velmor {

/// The two designs that every font is drawn in.
enum class VelmorFontFamily { sans, mono };

/// The weights that the type scale uses.
enum class FontWeight { regular = 400, medium = 500, semibold = 600, bold = 700 };

struct FontSpec {
    VelmorFontFamily design;
    /// At the default text size, in points.
    double size;
    FontWeight weight;
    /// Follows the user's text size; the popover's fixed sizes don't.
    bool scalesWithText;

    bool operator==(const FontSpec&) const = default;
};

/// The platform's text styles at the default text size. The phone's fonts are built on them.
namespace TextStyleSize {
inline constexpr double title = 28;
inline constexpr double title2 = 22;
inline constexpr double title3 = 20;
inline constexpr double headline = 17;
inline constexpr double body = 17;
inline constexpr double callout = 16;
inline constexpr double subheadline = 15;
inline constexpr double footnote = 13;
inline constexpr double caption = 12;
inline constexpr double caption2 = 11;
} // namespace TextStyleSize

namespace VelmorType {

namespace detail {
constexpr FontSpec scaled(double size, FontWeight weight = FontWeight::regular,
                          VelmorFontFamily design = VelmorFontFamily::sans) {
    return {design, size, weight, true};
}
constexpr FontSpec fixed(double size, FontWeight weight, VelmorFontFamily design) {
    return {design, size, weight, false};
}
} // namespace detail

using enum FontWeight;
using detail::fixed;
using detail::scaled;
namespace size = TextStyleSize;
inline constexpr auto sansDesign = VelmorFontFamily::sans;
inline constexpr auto monoDesign = VelmorFontFamily::mono;

// A headline is semibold by nature; every other style without a weight of its own is regular.
inline constexpr FontSpec nav = scaled(size::headline, semibold);
inline constexpr FontSpec sheetTitle = scaled(size::title3, bold);
inline constexpr FontSpec heroTitle = scaled(size::title, bold);
inline constexpr FontSpec lede = scaled(size::callout);
inline constexpr FontSpec body = scaled(size::subheadline);
inline constexpr FontSpec meta = scaled(size::footnote);
inline constexpr FontSpec metaSmall = scaled(size::caption);
inline constexpr FontSpec mono = scaled(size::subheadline, regular, monoDesign);
inline constexpr FontSpec monoMeta = scaled(size::footnote, regular, monoDesign);
inline constexpr FontSpec monoCaption = scaled(size::caption, regular, monoDesign);
inline constexpr FontSpec monoLarge = scaled(size::title3, semibold, monoDesign);
inline constexpr FontSpec monoSmall = scaled(size::caption2, regular, monoDesign);
inline constexpr FontSpec sectionLabel = monoSmall;
inline constexpr FontSpec chip = scaled(size::footnote, medium);
inline constexpr FontSpec dockLabel = scaled(size::caption2, semibold);
inline constexpr FontSpec badge = dockLabel;
inline constexpr FontSpec headerGlyph = scaled(size::title3, medium);
inline constexpr FontSpec dockGlyph = scaled(size::title2, medium);

inline constexpr double navTracking = -0.3;
inline constexpr double sheetTitleTracking = -0.4;
inline constexpr double heroTitleTracking = -0.8;
inline constexpr double sectionLabelTracking = 1.5;

/// The popover's fonts, of fixed sizes.
namespace Mac {
inline constexpr FontSpec navTitle = fixed(15, semibold, sansDesign);
inline constexpr FontSpec rowTitle = fixed(13, semibold, sansDesign);
inline constexpr FontSpec rowLabel = fixed(13, medium, sansDesign);
inline constexpr FontSpec smallTitle = fixed(12, semibold, sansDesign);
inline constexpr FontSpec chipLabel = fixed(11, semibold, sansDesign);
inline constexpr FontSpec caption = fixed(11, regular, sansDesign);
inline constexpr FontSpec flowCaption = fixed(11, medium, sansDesign);
inline constexpr FontSpec hostLine = fixed(11, regular, monoDesign);
inline constexpr FontSpec codeText = fixed(12, regular, monoDesign);
inline constexpr FontSpec manualCode = fixed(13, semibold, monoDesign);
inline constexpr FontSpec badgeNumber = fixed(10, semibold, monoDesign);
inline constexpr FontSpec sectionLabel = fixed(10, semibold, monoDesign);
inline constexpr FontSpec detail = fixed(10, regular, monoDesign);
inline constexpr FontSpec footnote = fixed(9, regular, monoDesign);
} // namespace Mac

} // namespace VelmorType

/// A text's font, tracking, case and, for section labels, colour, applied in one step.
enum class VelmorTextStyle {
    nav,
    sheetTitle,
    heroTitle,
    lede,
    body,
    meta,
    metaSmall,
    mono,
    monoMeta,
    monoCaption,
    monoLarge,
    monoSmall,
    sectionLabel,
    chip,
    dockLabel,
    badge,
    headerGlyph,
    dockGlyph,
    macNavTitle,
    macRowTitle,
    macRowLabel,
    macSmallTitle,
    macChipLabel,
    macCaption,
    macFlowCaption,
    macHostLine,
    macCodeText,
    macManualCode,
    macBadgeNumber,
    macSectionLabel,
    macDetail,
    macFootnote,
};

inline constexpr int velmorTextStyleCount = static_cast<int>(VelmorTextStyle::macFootnote) + 1;

constexpr FontSpec font(VelmorTextStyle style) {
    namespace type = VelmorType;
    using enum VelmorTextStyle;
    constexpr FontSpec fonts[velmorTextStyleCount] = {
        type::nav,
        type::sheetTitle,
        type::heroTitle,
        type::lede,
        type::body,
        type::meta,
        type::metaSmall,
        type::mono,
        type::monoMeta,
        type::monoCaption,
        type::monoLarge,
        type::monoSmall,
        type::sectionLabel,
        type::chip,
        type::dockLabel,
        type::badge,
        type::headerGlyph,
        type::dockGlyph,
        type::Mac::navTitle,
        type::Mac::rowTitle,
        type::Mac::rowLabel,
        type::Mac::smallTitle,
        type::Mac::chipLabel,
        type::Mac::caption,
        type::Mac::flowCaption,
        type::Mac::hostLine,
        type::Mac::codeText,
        type::Mac::manualCode,
        type::Mac::badgeNumber,
        type::Mac::sectionLabel,
        type::Mac::detail,
        type::Mac::footnote,
    };
    return fonts[static_cast<int>(style)];
}

constexpr bool isSectionLabel(VelmorTextStyle style) {
    return style == VelmorTextStyle::sectionLabel || style == VelmorTextStyle::macSectionLabel;
}

/// In points; 0 for most styles, which so cancel a tracking set around them.
constexpr double tracking(VelmorTextStyle style) {
    using enum VelmorTextStyle;
    switch (style) {
    case nav:
        return VelmorType::navTracking;
    case sheetTitle:
        return VelmorType::sheetTitleTracking;
    case heroTitle:
        return VelmorType::heroTitleTracking;
    case sectionLabel:
    case macSectionLabel:
        return VelmorType::sectionLabelTracking;
    default:
        return 0;
    }
}

/// Only section labels bring a colour; every other style keeps the one it is given.
constexpr std::optional<SemanticColor> foregroundColor(VelmorTextStyle style) {
    if (isSectionLabel(style))
        return VelmorSemanticColor::muted;
    return std::nullopt;
}

/// Section labels are upper case; every other style is drawn in its own case.
constexpr bool upperCase(VelmorTextStyle style) {
    return isSectionLabel(style);
}

} // namespace velmor
