// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/qtmessageboxes.h"

#include <QMessageBox>

namespace ortix {

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Question: return QMessageBox::Question;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Critical: return QMessageBox::Critical;
        case MessageIcon::Information: return QMessageBox::Information;
        // None falls through to NoIcon, as does any value not listed.
        case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton qtButton(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Yes: return QMessageBox::Yes;
        case MessageAnswer::No: return QMessageBox::No;
        case MessageAnswer::Ok: break;
    }
    return QMessageBox::Ok;
}

}  // namespace

MessageAnswer QtMessageBoxes::show(const Message& message) {
    const bool yesNo = message.buttons == MessageButtons::YesNo;
    const QString title = message.title.isEmpty() ? QStringLiteral("Ortix") : message.title;
    QMessageBox box(qtIcon(message.icon), title, message.text,
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    if (!message.detail.isEmpty()) box.setInformativeText(message.detail);
    // The requested default is used only if the box has that button. A Yes/No box accepts Yes or
    // No, an OK box only Ok. Otherwise the default falls back to Yes or Ok, so an OK box asked to
    // default to No defaults to Ok.
    const MessageAnswer fallback = yesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    const bool valid = yesNo ? message.defaultAnswer != MessageAnswer::Ok
                             : message.defaultAnswer == MessageAnswer::Ok;
    box.setDefaultButton(qtButton(valid ? message.defaultAnswer : fallback));
    // Escape and the close button answer No in a Yes/No box, OK otherwise.
    box.setEscapeButton(yesNo ? QMessageBox::No : QMessageBox::Ok);

    switch (box.exec()) {
        case QMessageBox::Yes: return MessageAnswer::Yes;
        case QMessageBox::No: return MessageAnswer::No;
        // Any other result of exec is read like Escape: No in a Yes/No box, Ok otherwise.
        default: return yesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
}

}  // namespace ortix
