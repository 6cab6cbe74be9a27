/*
 * Builds the light readout frame at fixed pixel positions. It has bubble and link-type pictures
 * under labels for pH, range, alarm limits, CO2 and KH, plus a grey cover frame that is a sibling
 * in the parent. Render copies each label's text and visibility, and each picture's visibility,
 * from a monitor::Readout. ShowAlarm only changes colours, and ShowConnected shows the cover while
 * disconnected. The constructor renders a default Readout, so the labels start in the state a
 * default Readout describes.
 */
#include "ui/readout_panel.h"

#include <QPalette>

#include "ui/fonts.h"
#include "ui/svg_picture.h"

namespace qeb::ui {
namespace {

const QColor kPanelColor(0xF0, 0xF0, 0xFF);
const QColor kFigureColor(0x10, 0x10, 0x30);
const QColor kCaptionGrey(0x80, 0x80, 0x80);
const QColor kO2Teal(0x00, 0x80, 0x80);
const QColor kAlarmRed(0xD0, 0x10, 0x10);
const QColor kCoverGrey(0xA0, 0xA0, 0xA0);

// Text is set even on a hidden label, so it is already current when a later readout shows it.
void Apply(QLabel* label, const monitor::ReadoutLabel& state) {
    SetLabelText(label, QString::fromStdString(state.text));
    label->setVisible(state.visible);
}

}  // namespace

ReadoutPanel::ReadoutPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("GroupBox1"));
    setGeometry(kLeft, kTop, kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kPanelColor);
    setPalette(palette);

    const QFont big = PixelFont(64, true);
    const QFont figure = PixelFont(19, true);
    const QFont small = PixelFont(11, true);

    // The pictures lie under the figures; the cable icon is drawn above the wireless one.
    m_image2 =
        new SvgPicture(QStringLiteral("Image2"), QStringLiteral(":/o2_bubbles_up.svg"), this);
    m_image2->setGeometry(1, 8, 65, 81);
    m_image1 =
        new SvgPicture(QStringLiteral("Image1"), QStringLiteral(":/co2_bubbles_down.svg"), this);
    m_image1->setGeometry(185, 8, 65, 81);
    m_image4 = new SvgPicture(QStringLiteral("Image4"), QStringLiteral(":/radio_waves.svg"), this);
    m_image4->setGeometry(52, 93, 30, 17);
    // The cable icon shares the wireless icon's place. Which one is seen depends on wirelessIcon
    // and cableIcon in the readout.
    m_image8 = new SvgPicture(QStringLiteral("Image8"), QStringLiteral(":/usb_plug.svg"), this);
    m_image8->setGeometry(52, 93, 30, 17);

    MakeLabel(QStringLiteral("CaptionMin"), QStringLiteral("min"), this, 8, 90, figure,
              kFigureColor);
    MakeLabel(QStringLiteral("CaptionMax"), QStringLiteral("max"), this, 200, 90, figure,
              kFigureColor);
    MakeLabel(QStringLiteral("CaptionPpm"), QStringLiteral("PPM:"), this, 72, 70, figure,
              kFigureColor);
    MakeLabel(QStringLiteral("CaptionKh"), QStringLiteral("KH:"), this, 87, 90, figure,
              kFigureColor);
    MakeLabel(QStringLiteral("CaptionAlarmOpen"), QStringLiteral("("), this, 58, 108, figure,
              kFigureColor);
    MakeLabel(QStringLiteral("CaptionAlarmClose"), QStringLiteral(")"), this, 184, 108, figure,
              kFigureColor);
    QLabel* o2 =
        MakeLabel(QStringLiteral("CaptionO2"), QStringLiteral("O"), this, 17, 65, figure, kO2Teal);
    // The index starts right after the O label's width, so it follows the letter whatever width
    // the font gives it. A top of 73 against 65 sets it lower, as a subscript.
    MakeLabel(QStringLiteral("CaptionO2Index"), QStringLiteral("2"), this, 17 + o2->width(), 73,
              small, kO2Teal);
    QLabel* co2 = MakeLabel(QStringLiteral("CaptionCo2"), QStringLiteral("CO"), this, 198, 65,
                            figure, kCaptionGrey);
    // Placed the same way as the O₂ index: 198 plus the CO label's width.
    MakeLabel(QStringLiteral("CaptionCo2Index"), QStringLiteral("2"), this, 198 + co2->width(), 73,
              small, kCaptionGrey);

    m_label7 =
        MakeLabel(QStringLiteral("Label7"), QStringLiteral("-,--"), this, 60, 6, big, kFigureColor);
    m_label8 = MakeLabel(QStringLiteral("Label8"), QStringLiteral("-,--"), this, 8, 110, figure,
                         kFigureColor);
    m_label9 = MakeLabel(QStringLiteral("Label9"), QStringLiteral("-,--"), this, 201, 110, figure,
                         kFigureColor);
    m_label17 = MakeLabel(QStringLiteral("Label17"), QStringLiteral("-,--"), this, 64, 110, figure,
                          kFigureColor);
    m_label23 = MakeLabel(QStringLiteral("Label23"), QStringLiteral("-,--"), this, 145, 110, figure,
                          kFigureColor);
    m_label10 = MakeLabel(QStringLiteral("Label10"), QStringLiteral("ALARM"), this, 106, 116, small,
                          kCaptionGrey);
    m_label11 = MakeLabel(QStringLiteral("Label11"), QStringLiteral("-,--"), this, 136, 70, figure,
                          kFigureColor);
    m_label12 = MakeLabel(QStringLiteral("Label12"), QStringLiteral("--"), this, 136, 90, figure,
                          kFigureColor);

    // The figures are the device's own text: markup in a field must not change how it looks.
    for (QLabel* field :
         {m_label7, m_label8, m_label9, m_label17, m_label23, m_label10, m_label11, m_label12}) {
        field->setTextFormat(Qt::PlainText);
    }
    // Rendered before the cover exists; Render touches only this frame's own labels and pictures.
    Render(monitor::Readout{});

    // Parented to the parent instead of this frame, and created after it, so it stacks above the
    // frame. It spans 45 to 303 across and 205 to 348 down, which covers the frame's 50 to 299 and
    // 205 to 345.
    m_panel2 = new QFrame(parent);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    m_panel2->setGeometry(45, 205, 258, 143);
    m_panel2->setAutoFillBackground(true);
    QPalette coverPalette = m_panel2->palette();
    coverPalette.setColor(QPalette::Window, kCoverGrey);
    m_panel2->setPalette(coverPalette);
}

void ReadoutPanel::ShowAlarm(bool anyActive, bool phAlarm) {
    // Only colours change here; the ALARM caption's text and visibility come from Render.
    SetLabelColor(m_label10, anyActive ? kAlarmRed : kCaptionGrey);
    SetLabelColor(m_label7, phAlarm ? kAlarmRed : kFigureColor);
}

void ReadoutPanel::ShowConnected(bool connected) {
    m_panel2->setVisible(!connected);
    // Disabled at disconnect like its neighbours, so it must come back at connect too.
    m_label8->setEnabled(connected);
}

void ReadoutPanel::Render(const monitor::Readout& readout) {
    // Each field is applied on its own, so the order of these calls does not matter.
    Apply(m_label7, readout.ph);
    Apply(m_label8, readout.rangeLow);
    Apply(m_label9, readout.rangeHigh);
    Apply(m_label17, readout.alarmLow);
    Apply(m_label23, readout.alarmHigh);
    Apply(m_label10, readout.alarmCaption);
    Apply(m_label11, readout.co2);
    Apply(m_label12, readout.kh);
    m_image2->setVisible(readout.o2On);
    m_image1->setVisible(readout.co2On);
    m_image4->setVisible(readout.wirelessIcon);
    m_image8->setVisible(readout.cableIcon);
}

}  // namespace qeb::ui
