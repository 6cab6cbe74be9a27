#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "faults/process_memory.h"
#include "ui/fonts.h"

namespace qeb::ui {
namespace {

// The remembered sizes must be the sizes a plain label asks for, whatever changed in between:
// a size kept from before a change of font or wrapping would misplace the figures.
TEST(FittedLabel, AsksForThePlainLabelsSizeThroughEveryChange) {
    struct Step {
        const char* name;
        std::function<void(QLabel&)> change;
    };
    const std::vector<Step> steps{
        {"a figure in the big font",
         [](QLabel& label) {
             label.setFont(PixelFont(64, true));
             label.setText(QStringLiteral("6,84"));
         }},
        {"a wider figure", [](QLabel& label) { label.setText(QStringLiteral("10,05")); }},
        {"the first figure again", [](QLabel& label) { label.setText(QStringLiteral("6,84")); }},
        {"a smaller font, same text", [](QLabel& label) { label.setFont(PixelFont(19, true)); }},
        {"an earlier text in the new font",
         [](QLabel& label) { label.setText(QStringLiteral("10,05")); }},
        {"not bold", [](QLabel& label) { label.setFont(PixelFont(19, false)); }},
        {"a long text",
         [](QLabel& label) { label.setText(QStringLiteral("ustawienia_akwarium.qeb")); }},
        {"wrapped", [](QLabel& label) { label.setWordWrap(true); }},
        {"unwrapped", [](QLabel& label) { label.setWordWrap(false); }},
        {"an indent", [](QLabel& label) { label.setIndent(6); }},
        {"a margin", [](QLabel& label) { label.setMargin(3); }},
        {"contents margins", [](QLabel& label) { label.setContentsMargins(1, 2, 3, 4); }},
        {"right aligned", [](QLabel& label) { label.setAlignment(Qt::AlignRight); }},
        {"a minimum size", [](QLabel& label) { label.setMinimumSize(90, 30); }},
        {"no text", [](QLabel& label) { label.setText(QString()); }},
        {"rich text",
         [](QLabel& label) {
             label.setTextFormat(Qt::RichText);
             label.setText(QStringLiteral("6,84 <b>ALARM</b>"));
         }},
        {"a picture", [](QLabel& label) { label.setPixmap(QPixmap(40, 12)); }},
        {"text again after the picture",
         [](QLabel& label) {
             label.setTextFormat(Qt::PlainText);
             label.setText(QStringLiteral("6,84"));
         }},
        {"more texts than it keeps, then the first",
         [](QLabel& label) {
             for (int second = 0; second < 400; ++second) {
                 label.setText(QStringLiteral("18:%1:%2")
                                   .arg(second / 60, 2, 10, QLatin1Char('0'))
                                   .arg(second % 60, 2, 10, QLatin1Char('0')));
                 label.adjustSize();
             }
             label.setText(QStringLiteral("6,84"));
         }},
    };
    QWidget parent;
    QLabel plain(&parent);
    FittedLabel fitted(&parent);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(plain);
        step.change(fitted);
        EXPECT_EQ(fitted.sizeHint(), plain.sizeHint());
        plain.adjustSize();
        fitted.adjustSize();
        EXPECT_EQ(fitted.size(), plain.size());
    }
}

// A patterned background, so that a text blended wrongly over it shows.
class Backdrop : public QWidget {
public:
    Backdrop() { resize(160, 90); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int y = 0; y < height(); y += 3) {
            for (int x = 0; x < width(); x += 3) {
                painter.fillRect(x, y, 3, 3, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
            }
        }
    }
};

int LargestDifference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    if (left.size() != right.size()) {
        return 256;
    }
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// The big figure twice, each over a backdrop of its own: as QLabel draws it and as the fitted
// label does.
struct FigurePair {
    Backdrop plainBackdrop;
    Backdrop fittedBackdrop;
    QLabel plain{&plainBackdrop};
    FittedLabel fitted{&fittedBackdrop};

    FigurePair() {
        for (QLabel* label : {&plain, static_cast<QLabel*>(&fitted)}) {
            label->setFont(PixelFont(64, true));
            SetLabelColor(label, QColor(0x10, 0x10, 0x30));
            label->move(4, 2);
        }
    }
};

// The label keeps a text it has drawn before as a picture; on the screen it must look as QLabel
// draws it, whatever changed since: the text, its colour (the red of an alarm), the grey of a
// disabled label, the font. Blending the kept picture rounds an edge by one level at most.
TEST(FittedLabel, DrawsEveryLookAsAPlainLabelDoesTheFirstTimeAndAgain) {
    struct Step {
        const char* name;
        std::function<void(QLabel&)> change;
    };
    const std::vector<Step> steps{
        {"a figure", [](QLabel& label) { label.setText(QStringLiteral("6,84")); }},
        {"another figure", [](QLabel& label) { label.setText(QStringLiteral("7,02")); }},
        {"the first figure again", [](QLabel& label) { label.setText(QStringLiteral("6,84")); }},
        {"in the alarm's red",
         [](QLabel& label) { SetLabelColor(&label, QColor(0xD0, 0x10, 0x10)); }},
        {"disabled", [](QLabel& label) { label.setEnabled(false); }},
        {"enabled and dark again",
         [](QLabel& label) {
             label.setEnabled(true);
             SetLabelColor(&label, QColor(0x10, 0x10, 0x30));
         }},
        {"a smaller font", [](QLabel& label) { label.setFont(PixelFont(19, true)); }},
        {"right aligned in a wider box",
         [](QLabel& label) {
             label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
             label.resize(150, label.height());
         }},
        {"a margin", [](QLabel& label) { label.setMargin(4); }},
        {"an indent", [](QLabel& label) { label.setIndent(9); }},
        {"wrapped words",
         [](QLabel& label) {
             label.setWordWrap(true);
             label.setText(QStringLiteral("ustawienia akwarium"));
         }},
        {"rich text",
         [](QLabel& label) {
             label.setWordWrap(false);
             label.setText(QStringLiteral("<b>6,84</b> <i>ALARM</i>"));
         }},
    };
    FigurePair pair;
    QLabel& plain = pair.plain;
    FittedLabel& fitted = pair.fitted;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(plain);
        step.change(fitted);
        plain.adjustSize();
        fitted.adjustSize();
        if (plain.alignment() & Qt::AlignRight) {
            plain.resize(150, plain.height());
            fitted.resize(150, fitted.height());
        }
        const QImage expected = pair.plainBackdrop.grab().toImage();
        // Drawn directly the first time, from the kept picture the second and third.
        for (int time = 1; time <= 3; ++time) {
            EXPECT_LE(LargestDifference(pair.fittedBackdrop.grab().toImage(), expected), 1)
                << "drawing " << time;
        }
    }
}

// The big figure as the line brings it: a new text nearly every frame, wandering around the
// water's value and often coming back. Drawn directly or from the picture it keeps, it must look
// as QLabel draws it, and what it keeps must not grow: the heap of a window that shows figures
// for months stays flat.
TEST(FittedLabel, AWanderingFigureLooksRightAndKeepsTheHeapFlat) {
    FigurePair pair;
    QLabel& plain = pair.plain;
    FittedLabel& fitted = pair.fitted;
    std::mt19937 random(704);
    std::uniform_int_distribution<int> step(-2, 2);
    int hundredths = 700;
    const auto show = [&](QLabel& label) {
        SetLabelText(&label, QStringLiteral("%1,%2")
                                 .arg(hundredths / 100)
                                 .arg(hundredths % 100, 2, 10, QLatin1Char('0')));
    };
    constexpr int kFrames = 3000;
    constexpr int kWarmUpFrames = 1000;
    long long heapWarm = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        hundredths = std::clamp(hundredths + step(random), 650, 750);
        show(plain);
        show(fitted);
        // Painted every frame, as the window paints it; compared now and then.
        const QImage drawn = pair.fittedBackdrop.grab().toImage();
        if (frame % 25 == 0) {
            ASSERT_LE(LargestDifference(drawn, pair.plainBackdrop.grab().toImage()), 1)
                << "frame " << frame << ", " << fitted.text().toStdString();
        }
        if (frame == kWarmUpFrames) {
            heapWarm = faults::HeapInUseBytes();
        }
    }
    if (faults::kMemoryFiguresMeanSomething) {
        // One more picture of the figure would be 37 KB.
        EXPECT_LT(faults::HeapInUseBytes() - heapWarm, 16 * 1024);
    }
}

}  // namespace
}  // namespace qeb::ui
