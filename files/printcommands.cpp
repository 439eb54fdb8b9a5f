// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/printcommands.h"

#include "files/printlayout.h"

namespace ortix {

void PrintCommands::report(const PrintFailure& failure) {
    m_messages.show({failure.description, QStringLiteral("Printer Error!"), MessageIcon::None,
                     MessageButtons::Ok, MessageAnswer::Ok, QString()});
}

void PrintCommands::printPicture() {
    PrintPictureBox(m_canvas, 1000.0f, 1000.0f);
}

void PrintCommands::PrintPictureBox(Canvas& box, float x, float y) {
    // The canvas always keeps a persistent image, so there is no setting to note and restore.
    if (auto failure = m_printer.begin()) {
        report(*failure);
        return;
    }
    // The empty line opens the page the picture goes on; it moves only the text position.
    m_printer.drawText(QPointF(0, 0), QString());

    box.keepImageAsBackground();
    const QImage& picture = *box.backgroundPicture();
    m_printer.drawImage(QPointF(x, y), printlayout::pictureSize(picture.size()), picture);
    if (auto failure = m_printer.end()) {
        report(*failure);
        return;
    }

    // Outlined, not filled: the drawing stays in view. The right and bottom edges lie just
    // outside the drawing area, so the top row and left column take the background colour.
    const QSize area = box.innerSize();
    box.box(0, 0, area.width(), area.height(), box.backgroundColor());
    box.repaint();
}

QStringList PrintCommands::programLines() const {
    QStringList lines{m_module1.ProgramFileName, QString::fromLatin1(m_window.text1())};
    for (Field f : kFields) lines << QString::fromLatin1(m_window.field(f));
    return lines;
}

void PrintCommands::printProgram() {
    if (auto failure = m_printer.begin()) {
        report(*failure);
        return;
    }
    const auto measure = [this](QStringView text) { return m_printer.textWidth(text.toString()); };
    const QList<printlayout::PlacedLine> placed = printlayout::layoutText(
        programLines(), m_printer.pageSize(), m_printer.lineHeight(), measure);
    int page = 0;
    for (const printlayout::PlacedLine& line : placed) {
        for (; page < line.page; ++page) {
            if (auto failure = m_printer.newPage()) {
                m_printer.end();
                report(*failure);
                return;
            }
        }
        m_printer.drawText(line.topLeft, line.text);
    }
    if (auto failure = m_printer.end()) report(*failure);
}

}  // namespace ortix
