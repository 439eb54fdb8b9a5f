// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Printing on a real CUPS server with a cups-pdf printer, started by scripts/with-services.sh.
// Every command must make exactly one job; the PDF the printer wrote is rasterised with
// pdftoppm to find the drawing on the page, and the text of PrintProg is read from the job's
// own document, which the server keeps (cups-pdf turns text into shapes). The tests skip when
// no print server was started for them.
#include "app/ortix.h"
#include "tests/support/scripted.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QPrinterInfo>

using namespace ortix;
using ortix::test::RecordingMessageBoxes;
using ortix::test::ScriptedDialog;

namespace {

// Set in the child process that prints with no destination (childPrintsWithoutDestination).
const char* const kChild = "ORTIX_TEST_PRINT_WITHOUT_DESTINATION";
const QSize kArea(639, 471);
constexpr int kTimeout = 120000;

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// Runs a tool to its end; its standard output, or nothing when it failed.
std::optional<QString> run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(kTimeout) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// No job of the server is pending or printing.
bool serverIdle() {
    const auto pending = run(QStringLiteral("lpstat"), {QStringLiteral("-o")});
    return pending && pending->trimmed().isEmpty();
}

QStringList files(const QString& dir, const QString& pattern) {
    return QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
}

int pageCount(const QString& pdf) {
    const QString info = run(QStringLiteral("pdfinfo"), {pdf}).value_or(QString());
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Page `page` (from 1) of the PDF at 96 dots per inch, one dot per screen pixel.
QImage rasterise(const QString& pdf, int page, const QString& folder) {
    const QString out = folder + QStringLiteral("/page%1").arg(page);
    const QString n = QString::number(page);
    if (!run(QStringLiteral("pdftoppm"), {"-r", "96", "-f", n, "-l", n, "-singlefile", pdf, out}))
        return QImage();
    return QImage(out + QStringLiteral(".ppm")).convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels for which `match` holds.
QRect boundsOf(const QImage& image, const std::function<bool(QRgb)>& match) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (match(line[x])) bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

bool isRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool isBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}
bool isGreenish(QRgb c) {
    return qGreen(c) > qRed(c) + 60 && qGreen(c) > qBlue(c) + 60;
}
// Anything darker than the faintest blend at an edge of a block.
bool isInk(QRgb c) {
    return qGray(c) < 200;
}
// Any mark at all on white paper.
bool isMark(QRgb c) {
    return qGray(c) < 250;
}

// A word of a PDF's text with its box, in points from the page's top-left corner.
struct Word {
    int page;
    QRectF box;
    QString text;
};
struct Text {
    QSizeF page;
    QList<Word> words;
};

Text readText(const QString& pdf, const QString& folder) {
    Text text;
    const QString html = folder + QStringLiteral("/text.html");
    if (!run(QStringLiteral("pdftotext"), {"-bbox", pdf, html})) return text;
    QFile f(html);
    if (!f.open(QIODevice::ReadOnly)) return text;
    const QString content = QString::fromUtf8(f.readAll());
    static const QRegularExpression tag(
        "<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([\\d.]+)\" "
        "yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    int page = -1;
    for (const QRegularExpressionMatch& m : tag.globalMatch(content)) {
        if (!m.captured(1).isEmpty()) {
            ++page;
            text.page = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
            continue;
        }
        const QRectF box(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()),
                         QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()));
        QString word = m.captured(7);
        word.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">");
        word.replace("&quot;", "\"");
        text.words.append({page, box, word});
    }
    return text;
}

// The words grouped into lines by their top edge, page by page, top to bottom.
struct Line {
    int page;
    double top;
    double left;
    QString text;
};
QList<Line> linesOf(const Text& text) {
    QList<Line> lines;
    for (const Word& w : text.words) {
        if (!lines.isEmpty() && lines.last().page == w.page &&
            qAbs(lines.last().top - w.box.top()) < 1.0) {
            lines.last().text += u' ' + w.text;
            continue;
        }
        lines.append({w.page, w.box.top(), w.box.left(), w.text});
    }
    return lines;
}

// The window as the program starts it, with a scripted dialog and recording message boxes.
struct Window {
    ScriptedDialog dialog;
    RecordingMessageBoxes messages;
    Ortix w{dialog, messages};
    bool exposed;
    Window() {
        w.Form_Load();
        exposed = QTest::qWaitForWindowExposed(&w);
    }
    QImage image() { return w.canvas().image().convertToFormat(QImage::Format_RGB32); }
    // A red block of 200 × 100 pixels at (150, 100) and a blue one of 100 × 70 at (500, 380).
    void drawBlocks() {
        Canvas& c = w.canvas();
        for (int y = 100; y < 200; ++y) c.line(150, float(y), 349, float(y), QColor(255, 0, 0));
        for (int y = 380; y < 450; ++y) c.line(500, float(y), 599, float(y), QColor(0, 0, 255));
        c.repaint();
    }
};

// What a command left on the print server.
struct Jobs {
    QStringList documents;  // the jobs' own files, kept by the server
    QStringList pdfs;       // what cups-pdf wrote
};

// The child process: PrintPic and PrintProg with a server that has no destination; the
// messages they showed and what became of the canvas, as JSON on standard output.
int childPrintsWithoutDestination() {
    Window window;
    if (!window.exposed) return 1;
    window.drawBlocks();
    const QImage drawn = window.image();
    window.w.PrintPic->trigger();
    QJsonObject result;
    result["canvasKept"] = window.image() == drawn;
    result["backgroundPicture"] = window.w.canvas().backgroundPicture().has_value();
    window.w.PrintProg->trigger();
    QJsonArray shown;
    for (const Message& m : window.messages.shown)
        shown.append(QJsonObject{
            {"title", m.title}, {"text", m.text}, {"ok", m.buttons == MessageButtons::Ok}});
    result["messages"] = shown;
    QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

}  // namespace

class TestPrinting : public QObject {
    Q_OBJECT

    QString m_server, m_emptyServer, m_spool, m_pdfs;
    QTemporaryDir m_work;

    Jobs jobs() const { return {files(m_spool, "d*"), files(m_pdfs, "*.pdf")}; }

    // Waits for the server to finish every job, then checks that exactly one job with one
    // document and one PDF came since `before`; `pdf` and `document` name them.
    void expectOneJob(const Jobs& before, QString& pdf, QString& document) {
        QTRY_VERIFY_WITH_TIMEOUT(serverIdle(), kTimeout);
        const Jobs after = jobs();
        QCOMPARE(after.documents.size(), before.documents.size() + 1);
        QCOMPARE(after.pdfs.size(), before.pdfs.size() + 1);
        for (const QString& d : after.documents)
            if (!before.documents.contains(d)) document = m_spool + u'/' + d;
        for (const QString& p : after.pdfs)
            if (!before.pdfs.contains(p)) pdf = m_pdfs + u'/' + p;
        QVERIFY(!pdf.isEmpty() && !document.isEmpty());
    }

private Q_SLOTS:
    void initTestCase() {
        m_server = env("ORTIX_TEST_CUPS_SERVER");
        m_emptyServer = env("ORTIX_TEST_CUPS_EMPTY_SERVER");
        m_spool = env("ORTIX_TEST_CUPS_SPOOL");
        m_pdfs = env("ORTIX_TEST_PDF_DIR");
        if (m_server.isEmpty() || m_emptyServer.isEmpty() || m_spool.isEmpty() || m_pdfs.isEmpty())
            QSKIP("No print server: run the tests through scripts/with-services.sh as root.");
        // Only this run's server, and its own default destination.
        qputenv("CUPS_SERVER", m_server.toLocal8Bit());
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
        for (const char* tool : {"lpstat", "pdfinfo", "pdftoppm", "pdftotext"})
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);
        QVERIFY(m_work.isValid());
        QVERIFY(!QPrinterInfo::defaultPrinter().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(serverIdle(), kTimeout);
    }

    void printPicture() {
        Window window;
        QVERIFY(window.exposed);
        window.drawBlocks();
        const QImage drawn = window.image();
        const Jobs before = jobs();
        window.w.PrintPic->trigger();
        QCOMPARE(window.messages.shown.size(), 0);
        QString pdf, document;
        expectOneJob(before, pdf, document);
        QCOMPARE(pageCount(pdf), 1);

        const QImage page = rasterise(pdf, 1, m_work.path());
        QVERIFY(!page.isNull());
        // The picture's corner lies 1000/1440 inch from the printable area's corner.
        QPrinter printer(QPrinterInfo::defaultPrinter());
        const QPointF printable = printer.pageLayout().paintRectPixels(96).topLeft();
        const QPointF corner = printable + QPointF(1000, 1000) / 15.0;
        const QRect red = boundsOf(page, isRed);
        const QRect blue = boundsOf(page, isBlue);
        QVERIFY(red.isValid() && blue.isValid());
        // One page dot per canvas pixel: the blocks keep their sizes and their distance.
        QVERIFY2(qAbs(red.left() - (corner.x() + 150)) <= 1.5,
                 qPrintable(QString::number(red.left())));
        QVERIFY2(qAbs(red.top() - (corner.y() + 100)) <= 1.5,
                 qPrintable(QString::number(red.top())));
        QVERIFY2(qAbs(red.width() - 200) <= 1, qPrintable(QString::number(red.width())));
        QVERIFY2(qAbs(red.height() - 100) <= 1, qPrintable(QString::number(red.height())));
        QVERIFY(qAbs(blue.left() - red.left() - 350) <= 1);
        QVERIFY(qAbs(blue.top() - red.top() - 280) <= 1);
        QVERIFY(qAbs(blue.width() - 100) <= 1 && qAbs(blue.height() - 70) <= 1);
        // Nothing else is on the page: no frame, and not the turtle's light green arrow.
        const QRect ink = boundsOf(page, isInk);
        QVERIFY(red.united(blue).adjusted(-2, -2, 2, 2).contains(ink));
        QVERIFY(boundsOf(page, isGreenish).isEmpty());

        // The printed image stays on the canvas as its background picture.
        QVERIFY(window.w.canvas().backgroundPicture().has_value());
        QCOMPARE(window.w.canvas().backgroundPicture()->convertToFormat(QImage::Format_RGB32),
                 drawn);
        window.w.Clear->trigger();
        QCOMPARE(window.image(), drawn);
    }

    void printProgramAfterStartUp() {
        Window window;
        QVERIFY(window.exposed);
        const Jobs before = jobs();
        window.w.PrintProg->trigger();
        QCOMPARE(window.messages.shown.size(), 0);
        QString pdf, document;
        expectOneJob(before, pdf, document);
        // One page, on which eight empty lines leave no mark.
        QCOMPARE(pageCount(pdf), 1);
        QCOMPARE(pageCount(document), 1);
        QVERIFY(readText(document, m_work.path()).words.isEmpty());
        const QImage page = rasterise(pdf, 1, m_work.path());
        QVERIFY(!page.isNull());
        QVERIFY(boundsOf(page, isMark).isEmpty());
    }

    void printProgram() {
        Window window;
        QVERIFY(window.exposed);
        window.w.module1().ProgramFileName = QStringLiteral("/tmp/prova.orx");
        window.w.setText1("riga uno\n\rriga due");
        const QStringList fields{"90", "10", "F", "F+F-F", "", "G"};
        for (Field f : kFields) window.w.setField(f, fields[qsizetype(fieldIndex(f))].toLatin1());
        const Jobs before = jobs();
        window.w.PrintProg->trigger();
        QCOMPARE(window.messages.shown.size(), 0);
        QString pdf, document;
        expectOneJob(before, pdf, document);
        QCOMPARE(pageCount(pdf), 1);
        const QImage page = rasterise(pdf, 1, m_work.path());
        QVERIFY(boundsOf(page, isMark).isValid());

        const QList<Line> lines = linesOf(readText(document, m_work.path()));
        QStringList texts;
        for (const Line& l : lines) texts << l.text;
        QCOMPARE(texts, (QStringList{"/tmp/prova.orx", "riga uno", "riga due", "90", "10", "F",
                                     "F+F-F", "G"}));
        // Line by line from the top, the empty rule 2 leaving one line free.
        const double step = lines[1].top - lines[0].top;
        QVERIFY(step > 5);
        const QList<int> slots{0, 1, 2, 3, 4, 5, 6, 8};
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].page, 0);
            QVERIFY(qAbs(lines[i].top - lines[0].top - slots[i] * step) < 0.5);
            QVERIFY(qAbs(lines[i].left - lines[0].left) < 0.5);
        }
    }

    void printLongProgram() {
        Window window;
        QVERIFY(window.exposed);
        QByteArray text;
        QStringList expected{"/tmp/aiuto.bmp"};
        for (int i = 1; i <= 150; ++i) {
            text += "Riga " + QByteArray::number(i) + "\r\n";
            expected << QStringLiteral("Riga %1").arg(i);
        }
        QStringList words;
        for (int i = 1; i <= 400; ++i) words << QStringLiteral("parola%1").arg(i);
        text += words.join(u' ').toLatin1();
        expected += words;
        window.w.module1().ProgramFileName = QStringLiteral("/tmp/aiuto.bmp");
        window.w.setText1(text);
        const Jobs before = jobs();
        window.w.PrintProg->trigger();
        QCOMPARE(window.messages.shown.size(), 0);
        QString pdf, document;
        expectOneJob(before, pdf, document);

        const Text printed = readText(document, m_work.path());
        QStringList read;
        for (const Word& w : printed.words) read << w.text;
        QCOMPARE(read.join(u' '), expected.join(u' '));
        const int pages = pageCount(document);
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        QCOMPARE(pageCount(pdf), pages);
        // Every word lies on its page, and each page starts again at the top.
        QPrinter printer(QPrinterInfo::defaultPrinter());
        const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Point);
        double firstTop = -1;
        int lastPage = -1;
        for (const Word& w : printed.words) {
            QVERIFY2(printable.adjusted(-1, -1, 1, 1).contains(w.box), qPrintable(w.text));
            if (w.page != lastPage) {
                if (firstTop < 0) firstTop = w.box.top();
                QVERIFY(qAbs(w.box.top() - firstTop) < 0.5);
                lastPage = w.page;
            }
        }
        QCOMPARE(lastPage, pages - 1);
        // The long line was wrapped between words.
        const QList<Line> lines = linesOf(printed);
        int wrapped = 0;
        for (const Line& l : lines) wrapped += l.text.startsWith(u"parola") ? 1 : 0;
        QVERIFY(wrapped > 1);
    }

    void printWithoutDestination() {
        const Jobs before = jobs();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CUPS_SERVER", m_emptyServer);
        environment.insert(kChild, "1");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(kTimeout));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QByteArray output = child.readAllStandardOutput();
        const QJsonObject result = QJsonDocument::fromJson(output.trimmed()).object();
        QVERIFY2(!result.isEmpty(), output.constData());

        QVERIFY(result["canvasKept"].toBool());
        QVERIFY(!result["backgroundPicture"].toBool());
        const QJsonArray shown = result["messages"].toArray();
        QCOMPARE(shown.size(), 2);
        for (const QJsonValue& m : shown) {
            QCOMPARE(m["title"].toString(), QStringLiteral("Printer Error!"));
            QVERIFY(!m["text"].toString().trimmed().isEmpty());
            QVERIFY(m["ok"].toBool());
        }
        QCOMPARE(shown[0]["text"].toString(), shown[1]["text"].toString());
        QTRY_VERIFY_WITH_TIMEOUT(serverIdle(), kTimeout);
        const Jobs after = jobs();
        QCOMPARE(after.documents, before.documents);
        QCOMPARE(after.pdfs, before.pdfs);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChild)) return childPrintsWithoutDestination();
    TestPrinting test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_printing.moc"
