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

}  // namespace ortix::test
