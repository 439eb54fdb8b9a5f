// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/commondialog.h"
#include "platform/messagebox.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>

namespace ortix::test {

// A shared dialog that answers from a queue and records what every dialog showed.
class ScriptedDialog : public CommonDialog {
public:
    enum class Kind { Open, Save, Color };
    // The settings a dialog was shown with.
    struct Shown {
        Kind kind;
        QString title;
        QString filter;
        int filterIndex;
        QString fileName;
        QColor color;
    };
    struct Answer {
        bool confirm;
        QString fileName;
        QColor color;
    };

    std::deque<Answer> answers;
    QList<Shown> shown;
    // Runs while a dialog is up, after it has been recorded.
    std::function<void()> whileShown;

    void confirmFile(const QString& path) { answers.push_back({true, path, {}}); }
    void confirmColor(const QColor& color) { answers.push_back({true, {}, color}); }
    void cancel() { answers.push_back({false, {}, {}}); }

    bool ShowOpen() override { return answer(Kind::Open); }
    bool ShowSave() override { return answer(Kind::Save); }
    bool ShowColor() override { return answer(Kind::Color); }

private:
    bool answer(Kind kind) {
        shown.append({kind, DialogTitle, Filter, FilterIndex, FileName, Color});
        if (whileShown) whileShown();
        if (answers.empty()) {
            qWarning("ScriptedDialog: no answer queued; cancelling");
            return false;
        }
        const Answer a = answers.front();
        answers.pop_front();
        if (!a.confirm) return false;
        if (kind == Kind::Color)
            Color = a.color;
        else
            FileName = a.fileName;
        return true;
    }
};

// Message boxes that record every message and answer from a queue; with the queue empty
// they answer with the box's default button.
class RecordingMessageBoxes : public MessageBoxes {
public:
    QList<Message> shown;
    std::deque<MessageAnswer> answers;

    MessageAnswer show(const Message& message) override {
        shown.append(message);
        if (answers.empty()) return message.defaultAnswer;
        const MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
};

}  // namespace ortix::test
