// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/messagebox.h"

#include <QPointer>
#include <QWidget>

namespace ortix {

// Message boxes with QMessageBox, modal over `parent`: the text exactly as given (plain
// text), the icon, the buttons and the default button; an empty title shows "Ortix".
class QtMessageBoxes final : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
    // The window the boxes open over; none: they open on their own.
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    MessageAnswer show(const Message& message) override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace ortix
