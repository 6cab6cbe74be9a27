#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "support/event_wait.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/window_test.h"
#include "ui/message_box_prompts.h"
#include "ui/qeb_main_form.h"

namespace qeb::ui {
namespace {

// Markup in a device field or a file name must reach the screen as the characters it is made
// of: a label or box left to guess would draw "<B>X" as a bold X.
class PlainTextWindow : public test::WindowTest<> {};

TEST_F(PlainTextWindow, DeviceFieldsWithTagsAreShownAsTheyCame) {
    test::PtyPair device;
    window.ComPort().SetPortName(device.TtyPath());
    window.ComPort().Open();
    test::FrameText frame;
    frame.PPM = "1,<B>X";
    device.Write(test::StreamFor(frame));
    ASSERT_TRUE(test::WaitUntil([&] { return Text("Label11") == QStringLiteral("01,<B>X"); }, 3000))
        << Text("Label11").toStdString();
    for (const char* name : {"Label7", "Label8", "Label9", "Label10", "Label11", "Label12",
                             "Label17", "Label23", "RxLabel1"}) {
        EXPECT_EQ(Find<QLabel>(name)->textFormat(), Qt::PlainText) << name;
    }
}

// Runs `show` and answers the box it opens; returns the box's text format and text.
std::pair<Qt::TextFormat, QString> BoxShownBy(const std::function<void()>& show) {
    std::pair<Qt::TextFormat, QString> seen{Qt::AutoText, QStringLiteral("<no box>")};
    QTimer::singleShot(0, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {box->textFormat(), box->text()};
            box->done(QMessageBox::Cancel);
        }
    });
    show();
    return seen;
}

TEST(PlainTextBoxes, EveryBoxShowsAFileNameWithTagsAsItIs) {
    QWidget parent;
    MessageBoxPrompts prompts;
    prompts.SetParentWindow(&parent);
    const QString text = QStringLiteral("Cannot open file \"<b>akwarium</b>.qeb\".");
    const std::function<void()> shows[] = {
        [&] { prompts.ShowMessage(text); },
        [&] { prompts.ShowError(text); },
        [&] { prompts.AskOkCancel(text); },
    };
    for (const auto& show : shows) {
        const auto [format, shown] = BoxShownBy(show);
        EXPECT_EQ(shown, text);
        EXPECT_EQ(format, Qt::PlainText);
    }
}

}  // namespace
}  // namespace qeb::ui
