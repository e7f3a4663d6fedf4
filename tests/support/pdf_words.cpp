/*
 * Runs pdftotext, reads the XHTML it writes to standard output and turns its page and word
 * elements into words with boxes in millimetres, which textIn then filters by page and area.
 */
#include "support/pdf_words.h"

#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include "support/wait_margin.h"

namespace testsupport {

bool havePdfToText() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

QList<PdfWord> pdfWords(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                          path, QStringLiteral("-")});
    // A program that could not start or ran past kProcessNetMs gives an empty list too, not only a
    // failing exit code.
    if (!p.waitForFinished(testsupport::kProcessNetMs) || p.exitCode() != 0) return {};
    // A point is 1/72 inch, so an xMin of 144 becomes 50.8 mm.
    constexpr double kMmPerPoint = 25.4 / 72;
    QList<PdfWord> out;
    int page = -1;
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"page") {
            ++page;
        } else if (xml.name() == u"word") {
            const auto a = xml.attributes();
            const QPointF from(a.value(QStringLiteral("xMin")).toDouble(), a.value(QStringLiteral("yMin")).toDouble());
            const QPointF to(a.value(QStringLiteral("xMax")).toDouble(), a.value(QStringLiteral("yMax")).toDouble());
            // readElementText moves the reader on to the end tag, so the attributes must have been
            // taken before it.
            out << PdfWord{page, xml.readElementText(), QRectF(from * kMmPerPoint, to * kMmPerPoint)};
        }
    }
    return out;
}

QString textIn(const QList<PdfWord>& words, int page, const QRectF& area) {
    QString out;
    for (const PdfWord& w : words)
        if (w.page == page && w.mm.intersects(area)) out += w.text;
    return out;
}

}  // namespace testsupport
