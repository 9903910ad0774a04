#pragma once

#include "DuviduDesign/VelmorSemanticColor.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmor {

QColor toQColor(const VelmorSemanticColor::RGBA& color);

/// The palette in QML. Every token follows `increasedContrast`, which follows the desktop's
/// high-contrast setting.
class PaletteSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmorSemanticColor)
    QML_SINGLETON
    Q_PROPERTY(
        bool increasedContrast READ increasedContrast WRITE setIncreasedContrast NOTIFY changed)
    Q_PROPERTY(QColor ground READ ground NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor glass READ glass NOTIFY changed)
    Q_PROPERTY(QColor card2 READ card2 NOTIFY changed)
    Q_PROPERTY(QColor code READ code NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor text2 READ text2 NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor muted2 READ muted2 NOTIFY changed)
    Q_PROPERTY(QColor line READ line NOTIFY changed)
    Q_PROPERTY(QColor lineStrong READ lineStrong NOTIFY changed)
    Q_PROPERTY(QColor chip READ chip NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(QColor tabs READ tabs NOTIFY changed)
    Q_PROPERTY(QColor tabsPill READ tabsPill NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY changed)
    Q_PROPERTY(QColor accentEdge READ accentEdge NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    Q_PROPERTY(QColor ember READ ember NOTIFY changed)
    Q_PROPERTY(QColor emberSoft READ emberSoft NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor greenSoft READ greenSoft NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor redSoft READ redSoft NOTIFY changed)
    Q_PROPERTY(QColor claude READ claude NOTIFY changed)
    Q_PROPERTY(QColor claudeSoft READ claudeSoft NOTIFY changed)
    Q_PROPERTY(QColor codex READ codex NOTIFY changed)
    Q_PROPERTY(QColor codexSoft READ codexSoft NOTIFY changed)
    Q_PROPERTY(QColor bubble READ bubble NOTIFY changed)
    Q_PROPERTY(QColor bubbleEdge READ bubbleEdge NOTIFY changed)
    Q_PROPERTY(QColor ansiBlue READ ansiBlue NOTIFY changed)
    Q_PROPERTY(QColor ansiMagenta READ ansiMagenta NOTIFY changed)
    Q_PROPERTY(QColor ansiCyan READ ansiCyan NOTIFY changed)

public:
    explicit PaletteSingleton(QObject* parent = nullptr);

    bool increasedContrast() const { return increasedContrast_; }
    void setIncreasedContrast(bool on);

    QColor resolve(SemanticColor token) const {
        return toQColor(token.resolved(increasedContrast_));
    }

    /// The ground colour at that opacity.
    Q_INVOKABLE QColor shadow(double opacity) const;

    QColor ground() const { return resolve(VelmorSemanticColor::ground); }
    QColor card() const { return resolve(VelmorSemanticColor::card); }
    QColor glass() const { return resolve(VelmorSemanticColor::glass); }
    QColor card2() const { return resolve(VelmorSemanticColor::card2); }
    QColor code() const { return resolve(VelmorSemanticColor::code); }
    QColor scrim() const { return resolve(VelmorSemanticColor::scrim); }
    QColor text() const { return resolve(VelmorSemanticColor::text); }
    QColor text2() const { return resolve(VelmorSemanticColor::text2); }
    QColor muted() const { return resolve(VelmorSemanticColor::muted); }
    QColor muted2() const { return resolve(VelmorSemanticColor::muted2); }
    QColor line() const { return resolve(VelmorSemanticColor::line); }
    QColor lineStrong() const { return resolve(VelmorSemanticColor::lineStrong); }
    QColor chip() const { return resolve(VelmorSemanticColor::chip); }
    QColor tint() const { return resolve(VelmorSemanticColor::tint); }
    QColor tabs() const { return resolve(VelmorSemanticColor::tabs); }
    QColor tabsPill() const { return resolve(VelmorSemanticColor::tabsPill); }
    QColor accent() const { return resolve(VelmorSemanticColor::accent); }
    QColor accentSoft() const { return resolve(VelmorSemanticColor::accentSoft); }
    QColor accentEdge() const { return resolve(VelmorSemanticColor::accentEdge); }
    QColor onAccent() const { return resolve(VelmorSemanticColor::onAccent); }
    QColor ember() const { return resolve(VelmorSemanticColor::ember); }
    QColor emberSoft() const { return resolve(VelmorSemanticColor::emberSoft); }
    QColor green() const { return resolve(VelmorSemanticColor::green); }
    QColor greenSoft() const { return resolve(VelmorSemanticColor::greenSoft); }
    QColor red() const { return resolve(VelmorSemanticColor::red); }
    QColor redSoft() const { return resolve(VelmorSemanticColor::redSoft); }
    QColor claude() const { return resolve(VelmorSemanticColor::claude); }
    QColor claudeSoft() const { return resolve(VelmorSemanticColor::claudeSoft); }
    QColor codex() const { return resolve(VelmorSemanticColor::codex); }
    QColor codexSoft() const { return resolve(VelmorSemanticColor::codexSoft); }
    QColor bubble() const { return resolve(VelmorSemanticColor::bubble); }
    QColor bubbleEdge() const { return resolve(VelmorSemanticColor::bubbleEdge); }
    QColor ansiBlue() const { return resolve(VelmorSemanticColor::ansiBlue); }
    QColor ansiMagenta() const { return resolve(VelmorSemanticColor::ansiMagenta); }
    QColor ansiCyan() const { return resolve(VelmorSemanticColor::ansiCyan); }

Q_SIGNALS:
    void changed();

private:
    bool increasedContrast_ = false;
};

} // namespace velmor
