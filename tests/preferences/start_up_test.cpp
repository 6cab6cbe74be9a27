/*
 * Checks PlanStartUp, which turns a PreferencesReading, the window size and the screens into a
 * StartUpPlan of what to restore: port text, position, language, link, the first-run flag, a
 * small-screen warning and error text. The helpers below build readings directly, without a file,
 * so each outcome and each stopping line can be tried alone. The last test covers the reverse
 * path, PreferencesOfWindow, which turns window state into the Preferences that get saved.
 */
#include "preferences/start_up.h"

#include <gtest/gtest.h>

namespace qeb::preferences {
namespace {

// Every plan gets this size. The centred positions expected below, such as 783, 212 on full HD,
// match what FirstRunPlacement returns in the other test.
const QSize kWindow(345, 623);
// The first member is the primary screen and the list holds every screen; here one full HD monitor
// is both.
const Screens kFullHd{QRect(0, 0, 1920, 1080), {QRect(0, 0, 1920, 1080)}};

// Builds a fully valid reading: validLines at kPreferencesLineCount marks every field usable.
// Width and height are fixed at 361 by 661 because only the position is checked.
PreferencesReading Loaded(int left, int top, const char* language, const char* link) {
    PreferencesReading reading;
    reading.outcome = PreferencesReading::Outcome::Loaded;
    reading.validLines = kPreferencesLineCount;
    reading.preferences = {
        QStringLiteral("ttyUSB1"), left, top, 361, 661, QString::fromLatin1(language),
        QString::fromLatin1(link)};
    return reading;
}

// badLine counts from 1, so validLines is the number of lines read before it. The preferences
// still hold every value, which shows the plan must go by validLines and not by which fields are
// filled.
PreferencesReading StoppedAt(int badLine) {
    PreferencesReading reading = Loaded(100, 120, "EN", "WIFI");
    reading.outcome = PreferencesReading::Outcome::BadNumber;
    reading.validLines = badLine - 1;
    reading.error = QStringLiteral("'abc' is not a valid integer value");
    return reading;
}

// Leaves preferences and validLines at their defaults, for outcomes that carry no usable values.
PreferencesReading WithOutcome(PreferencesReading::Outcome outcome, const char* error = "") {
    PreferencesReading reading;
    reading.outcome = outcome;
    reading.error = QString::fromLatin1(error);
    return reading;
}

// An empty position means the designed place is kept; a window off every screen is moved to the
// centre of the primary screen. Language and link words match only exactly, so lowercase pl and
// usb fall back to AsDesigned and Unchanged.
TEST(StartUpPlan, WhatEachPreferencesFileBringsBack) {
    using L = LanguageChoice;
    using K = LinkChoice;
    using P = std::optional<QPoint>;
    using T = std::optional<QString>;
    // The second monitor sits to the right of the first, spanning x 1920 to 3199, so a saved left
    // edge of 2000 is still on it.
    const Screens twoMonitors{QRect(0, 0, 1920, 1080),
                              {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}};
    const struct {
        const char* shows;
        PreferencesReading reading;
        Screens screens;
        T portText;
        P position;
        L language;
        K link;
        QString error;
    } cases[] = {
        {"everything restored",
         Loaded(100, 120, "EN", "WIFI"),
         kFullHd,
         QStringLiteral("ttyUSB1"),
         QPoint(100, 120),
         L::English,
         K::Wireless,
         {}},
        {"Polish and the cable",
         Loaded(100, 120, "PL", "USB"),
         kFullHd,
         QStringLiteral("ttyUSB1"),
         QPoint(100, 120),
         L::Polish,
         K::Cable,
         {}},
        {"unknown language and link words change nothing",
         Loaded(100, 120, "pl", "usb"),
         kFullHd,
         QStringLiteral("ttyUSB1"),
         QPoint(100, 120),
         L::AsDesigned,
         K::Unchanged,
         {}},
        {"a window reaching onto the screen by its corner stays",
         Loaded(1900, 1000, "PL", "USB"),
         kFullHd,
         QStringLiteral("ttyUSB1"),
         QPoint(1900, 1000),
         L::Polish,
         K::Cable,
         {}},
        {"a window on a monitor that is gone is centred",
         Loaded(2000, 155, "PL", "USB"),
         kFullHd,
         QStringLiteral("ttyUSB1"),
         QPoint(783, 212),
         L::Polish,
         K::Cable,
         {}},
        {"above the screen is centred too",
         Loaded(100, -700, "PL", "USB"),
         kFullHd,
         QStringLiteral("ttyUSB1"),
         QPoint(783, 212),
         L::Polish,
         K::Cable,
         {}},
        {"the second monitor is still there",
         Loaded(2000, 155, "PL", "USB"),
         twoMonitors,
         QStringLiteral("ttyUSB1"),
         QPoint(2000, 155),
         L::Polish,
         K::Cable,
         {}},
        {"a word in the left line keeps only the port", StoppedAt(2), kFullHd,
         QStringLiteral("ttyUSB1"), P(), L::AsDesigned, K::Unchanged,
         QStringLiteral("'abc' is not a valid integer value")},
        {"a word in the top line keeps the left edge", StoppedAt(3), kFullHd,
         QStringLiteral("ttyUSB1"), QPoint(100, kDesignedPosition.y()), L::AsDesigned, K::Unchanged,
         QStringLiteral("'abc' is not a valid integer value")},
        {"a word in the height line keeps the place", StoppedAt(5), kFullHd,
         QStringLiteral("ttyUSB1"), QPoint(100, 120), L::AsDesigned, K::Unchanged,
         QStringLiteral("'abc' is not a valid integer value")},
        {"six or eight lines are ignored",
         WithOutcome(PreferencesReading::Outcome::Ignored),
         kFullHd,
         T(),
         P(),
         L::AsDesigned,
         K::Unchanged,
         {}},
        {"a file that cannot be read is reported",
         WithOutcome(PreferencesReading::Outcome::Unreadable, "Cannot read qeb01.ini: denied"),
         kFullHd, T(), P(), L::AsDesigned, K::Unchanged,
         QStringLiteral("Cannot read qeb01.ini: denied")},
        {"first run",
         WithOutcome(PreferencesReading::Outcome::Missing),
         kFullHd,
         QStringLiteral("ttyS0"),
         QPoint(783, 212),
         L::Polish,
         K::Cable,
         {}},
        {"first run centres on the primary monitor",
         WithOutcome(PreferencesReading::Outcome::Missing),
         Screens{QRect(1920, 0, 1280, 1024), twoMonitors.all},
         QStringLiteral("ttyS0"),
         QPoint(1920 + 463, 184),
         L::Polish,
         K::Cable,
         {}},
    };
    for (const auto& c : cases) {
        const StartUpPlan plan = PlanStartUp(c.reading, kWindow, c.screens);
        // Only a Missing file counts as a first run, and only a first run supplies ttyS0, Polish
        // and the cable; Ignored and Unreadable files restore nothing and are not first runs.
        EXPECT_EQ(plan.firstRun, c.reading.outcome == PreferencesReading::Outcome::Missing)
            << c.shows;
        EXPECT_EQ(plan.portText, c.portText) << c.shows;
        // In the last case 1920 + 463 shows that the centred point is offset from the primary
        // screen's own origin, not from zero.
        EXPECT_EQ(plan.position, c.position) << c.shows;
        EXPECT_EQ(plan.language, c.language) << c.shows;
        EXPECT_EQ(plan.link, c.link) << c.shows;
        EXPECT_EQ(plan.error, c.error) << c.shows;
    }
}

TEST(StartUpPlan, OnlyAFirstRunOnAScreenBelow800x600Warns) {
    const struct {
        QRect screen;
        bool warns;
    } cases[] = {
        {QRect(0, 0, 800, 600), false},
        {QRect(0, 0, 799, 600), true},
        {QRect(0, 0, 800, 599), true},
        {QRect(0, 0, 640, 480), true},
    };
    // A screen below 800 in either dimension warns, while exactly 800 by 600 does not; a loaded
    // file never warns on the same screen, even at 640 by 480.
    for (const auto& c : cases) {
        const Screens screens{c.screen, {c.screen}};
        EXPECT_EQ(PlanStartUp(WithOutcome(PreferencesReading::Outcome::Missing), kWindow, screens)
                      .screenTooSmall,
                  c.warns)
            << c.screen.width() << "x" << c.screen.height();
        EXPECT_FALSE(PlanStartUp(Loaded(0, 0, "PL", "USB"), kWindow, screens).screenTooSmall);
    }
}

TEST(StartUpPlan, TheCloseHandlerSavesLanguageAndLinkAsTheirWords) {
    // The two calls flip both the flag and the index, and both saved words flip with them: false
    // with 1 gives EN and WIFI, true with 0 gives PL and USB. The rectangle is split back into the
    // four geometry fields unchanged.
    const Preferences saved =
        PreferencesOfWindow(QStringLiteral("ttyACM0"), QRect(10, 20, 361, 661), false, 1);
    EXPECT_EQ(saved.portText, QStringLiteral("ttyACM0"));
    EXPECT_EQ(QRect(saved.left, saved.top, saved.width, saved.height), QRect(10, 20, 361, 661));
    EXPECT_EQ(saved.language, QStringLiteral("EN"));
    EXPECT_EQ(saved.linkType, QStringLiteral("WIFI"));
    const Preferences other = PreferencesOfWindow(QString(), QRect(), true, 0);
    EXPECT_EQ(other.language, QStringLiteral("PL"));
    EXPECT_EQ(other.linkType, QStringLiteral("USB"));
}

}  // namespace
}  // namespace qeb::preferences
