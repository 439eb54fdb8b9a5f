// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/printer.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace ortix::test {

// A printer that records its jobs instead of printing them. Text is measured as a fixed-pitch
// font of `charWidth` per character; begin, newPage and end fail when told to.
class FakePrinter : public Printer {
public:
    // One recorded drawText call. Its page counts from zero and is read from the job's page count
    // at the time of the call.
    struct Text {
        int page;
        QPointF topLeft;
        QString text;
    };
    struct Image {
        int page;
        QPointF topLeft;
        QSizeF size;
        QImage image;
    };
    struct Job {
        QList<Text> texts;
        QList<Image> images;
        // A job starts with one page, so text drawn before any newPage lands on page 0.
        int pages = 1;
        bool ended = false;
    };

    QSizeF page{11000, 15000};
    double lines = 240;
    double charWidth = 100;
    std::optional<PrintFailure> failBegin, failNewPage, failEnd;

    QList<Job> jobs;
    bool open = false;

    // A second begin is refused before failBegin is looked at, so a scripted failure never hides
    // the nesting error. A failed begin appends no job.
    std::optional<PrintFailure> begin() override {
        if (open) return PrintFailure{QStringLiteral("a job is already open")};
        if (failBegin) return failBegin;
        jobs.append(Job());
        open = true;
        return std::nullopt;
    }
    QSizeF pageSize() const override { return page; }
    double lineHeight() const override { return lines; }
    // This is a fixed pitch, so "abc" measures 3 × 100 = 300 with the default charWidth.
    double textWidth(const QString& text) const override { return text.size() * charWidth; }
    void drawText(QPointF topLeft, const QString& text) override {
        if (open) jobs.last().texts.append({jobs.last().pages - 1, topLeft, text});
    }
    void drawImage(QPointF topLeft, QSizeF size, const QImage& image) override {
        if (open) jobs.last().images.append({jobs.last().pages - 1, topLeft, size, image});
    }
    // failNewPage is returned even when no job is open. A successful call without an open job
    // changes nothing.
    std::optional<PrintFailure> newPage() override {
        if (failNewPage) return failNewPage;
        if (open) ++jobs.last().pages;
        return std::nullopt;
    }
    // The job is closed and marked ended before failEnd is returned, so a failing end still leaves
    // no job open.
    std::optional<PrintFailure> end() override {
        if (!open) return PrintFailure{QStringLiteral("no job is open")};
        open = false;
        jobs.last().ended = true;
        return failEnd;
    }
};

}  // namespace ortix::test
