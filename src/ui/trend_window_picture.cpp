/*
 * Saves the chart view as a PNG picture. The user picks the path through the prompts, starting in
 * the working folder with "qeb01-ph" offered as the name, and the view's grabbed pixels are
 * written there.
 */
#include "ui/trend_window.h"

#include <QChartView>
#include <QDir>
#include <QPixmap>

#include "ui/language_texts.h"

namespace qeb::ui {
namespace {

constexpr Phrase kPictureFilter{"Obraz PNG (*.png)", "PNG picture (*.png)"};
constexpr Phrase kPictureFailed{"Nie można zapisać obrazu:", "The picture cannot be written:"};

}  // namespace

void TrendWindow::SavePicture() {
    const std::optional<QString> path =
        m_prompts.ChooseFileToSave({QDir::currentPath(), In(kPictureFilter, m_language),
                                    QStringLiteral("qeb01-ph"), QStringLiteral("png")});
    // A cancelled choice writes nothing and shows nothing.
    if (!path) {
        return;
    }
    const QPixmap picture = m_view->grab();
    // A failed write shows the message with the path on a second line.
    if (!picture.save(*path, "PNG")) {
        m_prompts.ShowError(In(kPictureFailed, m_language) + QStringLiteral("\n") + *path);
    }
}

}  // namespace qeb::ui
