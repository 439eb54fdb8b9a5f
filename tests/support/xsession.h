// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Drives the real program in a real X server (Xvfb) with real key and mouse events through
// xdotool, and grabs its window with ImageMagick's import.

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <memory>

namespace ortix::test {

class XSession {
public:
    // The display the test scripts started; empty when there is none.
    static QString display() { return qEnvironmentVariable("ORTIX_TEST_DISPLAY"); }

    explicit XSession(QString display) : m_display(std::move(display)) {}

    // Runs a helper program on the display and returns its standard output.
    QByteArray run(const QString& program, const QStringList& args, int timeoutMs = 20000) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return p.readAllStandardOutput();
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    // Visible top-level windows of process `pid` whose name is exactly `name`.
    QStringList windows(qint64 pid, const QString& name) const {
        const QByteArray out =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                 QLatin1Char('^') + name + QLatin1Char('$')});
        return QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Waits until `condition` holds, polling; false on timeout.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs) return false;
            QTest::qWait(20);
        }
        return true;
    }

    QImage grab(const QString& window) const {
        return QImage::fromData(run(QStringLiteral("import"),
                                    {QStringLiteral("-window"), window, QStringLiteral("png:-")}),
                                "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }

    void click(const QString& window, int x, int y) const {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
             QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    }
    void type(const QString& text) const {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }
    void keys(const QStringList& keys) const {
        run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
    }

private:
    QString m_display;
};

inline constexpr QRgb kNavy = qRgb(0, 0, 128);

// The real program running in `folder` on the X server, and its main window.
class OrtixProgram {
public:
    OrtixProgram(const XSession& x, const QString& executable, const QString& folder = QString(),
                 const QStringList& arguments = {})
        : m_x(x) {
        m_process.setProcessEnvironment(x.environment());
        if (!folder.isEmpty()) m_process.setWorkingDirectory(folder);
        m_process.setProgram(executable);
        m_process.setArguments(arguments);
    }
    ~OrtixProgram() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Starts the program and waits for its window. A start that finds the X server busy (the
    // program then ends at once) is tried again.
    bool start() {
        for (int attempt = 0; attempt < 3 && m_window.isEmpty(); ++attempt) {
            m_process.start();
            if (!m_process.waitForStarted()) return false;
            // The search can also report the root window, which has no name.
            XSession::waitFor([&] {
                const QStringList named = windows(QStringLiteral("Ortix"));
                for (const QString& w : named)
                    if (windowName(w) == "Ortix") m_window = w;
                return !m_window.isEmpty() || m_process.state() == QProcess::NotRunning;
            });
            if (m_window.isEmpty() && m_process.state() == QProcess::NotRunning)
                qWarning("the program ended at start: %s",
                         m_process.readAllStandardError().constData());
        }
        if (m_window.isEmpty()) return false;
        const QByteArray where =
            m_x.run(QStringLiteral("xdotool"),
                    {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_window});
        for (const QByteArray& line : where.split('\n')) {
            if (line.startsWith("X=")) m_origin.setX(line.mid(2).toInt());
            if (line.startsWith("Y=")) m_origin.setY(line.mid(2).toInt());
        }
        // The client area starts where the navy background does, below the menu bar.
        return XSession::waitFor([&] {
            const QImage shot = m_x.grab(m_window);
            for (int y = 0; y < std::min(shot.height(), 80); ++y)
                if (shot.pixel(4, y) == kNavy) {
                    m_top = y;
                    return true;
                }
            return false;
        });
    }

    QStringList windows(const QString& name) const {
        return m_x.windows(m_process.processId(), name);
    }
    QString windowName(const QString& window) const {
        return QString::fromUtf8(
                   m_x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}))
            .trimmed();
    }
    QString title() const { return windowName(m_window); }

    // Gives the window the keyboard, as a window manager would, without a mouse event.
    void focus() {
        m_x.run(QStringLiteral("xdotool"),
                {QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window});
    }

    // Whether the menu of the bar at `x` is open: an open menu covers the navy strip under
    // the bar.
    bool menuOpen(int menuX) const {
        const QImage screen = m_x.grab(QStringLiteral("root"));
        return screen.pixel(m_origin.x() + menuX, m_origin.y() + m_top + 12) != kNavy;
    }

    // A click at a point of the client area, as laid out in the window's design.
    void click(int x, int y) { m_x.click(m_window, x, m_top + y); }
    // `times` clicks at a point of the client area, `delayMs` apart, sent in one go.
    void clickRepeatedly(int x, int y, int times, int delayMs) {
        m_x.run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--window"), m_window,
                 QString::number(x), QString::number(m_top + y), QStringLiteral("click"),
                 QStringLiteral("--repeat"), QString::number(times), QStringLiteral("--delay"),
                 QString::number(delayMs), QStringLiteral("1")},
                120000);
    }
    void typeInto(int x, int y, const QString& text) {
        click(x, y);
        m_x.type(text);
    }

    // A press of the left button at a point of the client area, held `holdMs` before the
    // release, as a person clicks.
    void press(int x, int y, int holdMs) {
        m_x.run(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(x),
             QString::number(m_top + y), QStringLiteral("mousedown"), QStringLiteral("1"),
             QStringLiteral("sleep"), QString::number(holdMs / 1000.0, 'f', 3),
             QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    // Opens the canvas's context menu with the right button at a point of the canvas and
    // walks it with `keys` (Down, Right, Return...). The menu is a window of its own; unless
    // the item opens a dialog, this waits for it to close.
    bool chooseFromCanvasMenu(int x, int y, const QStringList& keys, bool opensDialog = false) {
        const qsizetype before = windows(QStringLiteral(".*")).size();
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt) {
            m_x.run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QStringLiteral("--window"), m_window,
                     QString::number(8 + x), QString::number(m_top + 56 + y),
                     QStringLiteral("click"), QStringLiteral("3")});
            open = XSession::waitFor([&] { return windows(QStringLiteral(".*")).size() > before; },
                                     8000);
        }
        if (!open) return false;
        for (const QString& key : keys) m_x.keys({key});
        return opensDialog ||
               XSession::waitFor([&] { return windows(QStringLiteral(".*")).size() == before; });
    }

    // A click on the menu bar at `x`: a command of the bar itself, such as Help.
    void clickMenuBar(int x) { m_x.click(m_window, x, m_top / 2); }

    // Opens a menu of the bar and chooses its n-th item (1-based) with the keyboard. An open
    // menu covers the navy strip under the bar.
    // openWithinMs: how long the menu may take to open after the click (a busy window takes
    // its events in turn).
    bool choose(int menuX, int item, int openWithinMs = 8000) {
        auto menuOpen = [&] { return this->menuOpen(menuX); };
        if (!XSession::waitFor([&] { return !menuOpen(); })) return false;
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt) {
            m_x.click(m_window, menuX, m_top / 2);
            open = XSession::waitFor(menuOpen, openWithinMs);
        }
        if (!open) return false;
        QStringList keys;
        for (int i = 0; i < item; ++i) keys << QStringLiteral("Down");
        m_x.keys(keys << QStringLiteral("Return"));
        return true;
    }

    // Waits for a file dialog over the window, types `name` into it and confirms.
    bool answerFileDialog(const QString& name) {
        // The dialog is the visible window with a title of its own (menus are named after the
        // program, and the search can also report the root window, which has no name).
        QString dialog;
        const bool shown = XSession::waitFor([&] {
            const QStringList all = windows(QStringLiteral(".+"));
            for (const QString& w : all)
                if (w != m_window && windowName(w) != "Ortix") dialog = w;
            return !dialog.isEmpty();
        });
        if (!shown) return false;
        // Typing goes to the focused window; the dialog's file name field has the focus once
        // the dialog has it.
        const bool focused = XSession::waitFor([&] {
            return m_x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")})
                       .trimmed() == dialog.toLatin1();
        });
        if (!focused) return false;
        m_x.type(name);
        m_x.keys({QStringLiteral("Return")});
        return XSession::waitFor([&] { return !windows(QStringLiteral(".+")).contains(dialog); });
    }

    QProcess& process() { return m_process; }

    // A rectangle of the client area, as laid out in the window's design, grabbed from the
    // screen.
    QImage area(const QRect& rect) const {
        return m_x.grab(m_window).copy(rect.translated(0, m_top));
    }

    // The canvas's drawing area, grabbed from the screen.
    QImage drawing() const { return m_x.grab(m_window).copy(8 + 1, m_top + 56 + 1, 639, 471); }

private:
    const XSession& m_x;
    QProcess m_process;
    QString m_window;
    QPoint m_origin;
    int m_top = 0;
};

}  // namespace ortix::test
