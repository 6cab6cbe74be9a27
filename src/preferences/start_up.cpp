/*
 * Turns a preferences reading into the window's start-up plan, and builds the preferences to save
 * from the window's state. PlanStartUp gives first-run defaults for a missing file, an empty plan
 * for an ignored one and only the error for an unreadable one. For a loaded or partly read file it
 * applies each line only if the read got that far.
 */
#include "preferences/start_up.h"

#include "link/port_list.h"

namespace qeb::preferences {
namespace {

// Exact, case-sensitive match: "pl" or an empty line keeps the designed language.
LanguageChoice LanguageOfLine(const QString& line) {
    if (line == QLatin1String("PL")) {
        return LanguageChoice::Polish;
    }
    if (line == QLatin1String("EN")) {
        return LanguageChoice::English;
    }
    return LanguageChoice::AsDesigned;
}

LinkChoice LinkOfLine(const QString& line) {
    if (line == QLatin1String("USB")) {
        return LinkChoice::Cable;
    }
    if (line == QLatin1String("WIFI")) {
        return LinkChoice::Wireless;
    }
    return LinkChoice::Unchanged;
}

// Centres on the primary screen only, however many screens there are.
QPoint FirstRunPosition(const Screens& screens) {
    return FirstRunPlacement(screens.primary).topLeft();
}

}  // namespace

StartUpPlan PlanStartUp(const PreferencesReading& reading, const QSize& windowSize,
                        const Screens& screens) {
    using Outcome = PreferencesReading::Outcome;
    StartUpPlan plan;
    switch (reading.outcome) {
        case Outcome::Missing:
            plan.firstRun = true;
            plan.screenTooSmall = screens.primary.width() < kMinimumScreenWidth ||
                                  screens.primary.height() < kMinimumScreenHeight;
            plan.portText = QString::fromLatin1(link::kDefaultPortName);
            plan.position = FirstRunPosition(screens);
            plan.language = LanguageChoice::Polish;
            plan.link = LinkChoice::Cable;
            return plan;
        // A wrongly shaped file changes nothing and shows no message; the plan's defaults keep the
        // designed window.
        case Outcome::Ignored:
            return plan;
        case Outcome::Unreadable:
            plan.error = reading.error;
            return plan;
        case Outcome::Loaded:
        case Outcome::BadNumber:
            break;
    }

    // Lines count from 1; a line is used when every line before it was read.
    const auto valid = [&reading](int line) { return reading.validLines >= line; };
    const Preferences& saved = reading.preferences;
    plan.portText = saved.portText;
    if (valid(2)) {
        QPoint position = kDesignedPosition;
        position.setX(saved.left);
        if (valid(3)) {
            position.setY(saved.top);
        }
        // A monitor that was unplugged since would keep the window out of sight.
        plan.position = TouchesAnyScreen(QRect(position, windowSize), screens.all)
                            ? position
                            : FirstRunPosition(screens);
    }
    if (valid(6)) {
        plan.language = LanguageOfLine(saved.language);
    }
    if (valid(7)) {
        plan.link = LinkOfLine(saved.linkType);
    }
    // Empty for Loaded, so the window shows a text only after a bad number.
    plan.error = reading.error;
    return plan;
}

// Any wirelessLink other than 1 is saved as USB and a false polish as EN; the frame's size is
// saved though start-up ignores it.
Preferences PreferencesOfWindow(const QString& portText, const QRect& frame, bool polish,
                                int wirelessLink) {
    return {portText,
            frame.x(),
            frame.y(),
            frame.width(),
            frame.height(),
            QString::fromLatin1(polish ? "PL" : "EN"),
            QString::fromLatin1(wirelessLink == 1 ? "WIFI" : "USB")};
}

}  // namespace qeb::preferences
