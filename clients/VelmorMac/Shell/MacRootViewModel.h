#pragma once

#include "VelmorMac/Shell/MacScreenTable.h"

#include <QProperty>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// The root view's state as QML reads it: which screen shows, with its presenter, and the panel's
/// corner radius.
class MacRootViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one root view model.")
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QUrl screenView READ screenView NOTIFY screenChanged)
    Q_PROPERTY(QObject* screenPresenter READ screenPresenter NOTIFY screenChanged)
    Q_PROPERTY(double containerRadius READ containerRadius NOTIFY containerRadiusChanged)

public:
    MacRootViewModel(MacRootView& root, const MacScreenTable& screens);
    ~MacRootViewModel() override;

    QString screen() const { return QString::fromStdString(shown_); }
    QUrl screenView() const;
    QObject* screenPresenter() const { return presenter_.get(); }
    double containerRadius() const { return radius_.value(); }

    /// Escape: the shown screen's Back or Cancel, or, on a screen without them, `closeRequested`.
    Q_INVOKABLE void escape();

Q_SIGNALS:
    void screenChanged();
    void containerRadiusChanged();
    /// Escape on the menu, or on another screen that nothing leads back from.
    void closeRequested();

private:
    void showScreen();

    MacRootView& root_;
    const MacScreenTable& screens_;
    /// The route, in a type of its own for the property: Qt looks for an order on a bound
    /// property's type, and a variant offers one whether its cases have it or not.
    struct Route {
        MacRoute route;
        bool operator==(const Route&) const = default;
    };

    /// The screen is made anew for each route, also for another login's or device's.
    QProperty<Route> route_;
    QProperty<double> radius_;
    std::string shown_;
    std::optional<Route> shownRoute_;
    std::unique_ptr<QObject> presenter_;
    QPropertyNotifier routeNotifier_;
    QPropertyNotifier radiusNotifier_;
};

} // namespace velmor
