// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/picturecommands.h"

#include "platform/picturefile.h"

#include <QDir>

namespace ortix {

// The path is inserted with the platform's own separators by QDir::toNativeSeparators.
QString PictureCommands::saveFailureText(const QString& path) {
    return QStringLiteral(
               "Non è stato possibile salvare l'immagine nel file \"%1\". "
               "Controllare il nome del file e la cartella, e riprovare.")
        .arg(QDir::toNativeSeparators(path));
}

void PictureCommands::savePicture() {
    // Merging the drawing into the background picture comes first, and the dereference of
    // backgroundPicture() below relies on it.
    m_canvas.keepImageAsBackground();
    m_canvas.repaint();
    m_dialog.FileName.clear();
    m_dialog.DialogTitle = QStringLiteral("Save Image");
    m_dialog.Filter = QStringLiteral("Save Image As Bitmap|*.bmp");
    // A cancelled dialog and an empty name both end the command. The name was cleared above, so an
    // earlier choice is never reused.
    if (!m_dialog.ShowSave() || m_dialog.FileName.isEmpty()) return;
    m_module1.ProgramFileName = m_dialog.FileName;
    const QImage& picture = *m_canvas.backgroundPicture();
    QString reason;
    if (auto failure = saveBmp(m_module1.ProgramFileName, picture, &reason))
        m_messages.show({saveFailureText(m_module1.ProgramFileName), QString(),
                         MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok, reason});
}

void PictureCommands::loadTexture() {
    m_dialog.Filter = QStringLiteral(
        "Tutti i file (*.*)|*.*| File grafici (*.jpg)|*.bmap| File Ortix (*.bmp)|*.bmp");
    m_dialog.FilterIndex = 3;
    if (!m_dialog.ShowOpen()) return;
    m_module1.ProgramFileName = m_dialog.FileName;
    auto loaded = loadPicture(m_module1.ProgramFileName);
    // A failed load yields no QImage, so the command ends with nothing changed and nothing shown.
    QImage* picture = std::get_if<QImage>(&loaded);
    if (!picture) return;
    // Only the part over the drawing area is ever seen.
    const QSize area = m_canvas.innerSize();
    // Cropping keeps the top-left corner and clips each dimension separately. For example, an
    // 800×600 picture on a 640×480 area becomes its 640×480 top-left part.
    if (picture->width() > area.width() || picture->height() > area.height())
        *picture = picture->copy(0, 0, qMin(picture->width(), area.width()),
                                 qMin(picture->height(), area.height()));
    m_canvas.setBackgroundPicture(*picture);
    m_canvas.showPicture(*picture);
    m_canvas.repaint();
}

void PictureCommands::chooseBackColor() {
    if (!m_dialog.ShowColor()) return;
    // The picture is dropped first so that the new colour shows instead of being covered.
    m_canvas.setBackgroundPicture(std::nullopt);
    m_canvas.setBackgroundColor(m_dialog.Color);
    m_canvas.repaint();
}

}  // namespace ortix
