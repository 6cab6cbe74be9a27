/*
 * Collects the primary screen's geometry, when there is one, and every screen's geometry.
 */
#include "ui/system_screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace qeb::ui {

preferences::Screens SystemScreens() {
    preferences::Screens screens;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.primary = primary->geometry();
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.all << screen->geometry();
    }
    return screens;
}

}  // namespace qeb::ui
