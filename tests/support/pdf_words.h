#pragma once
// What a PDF file shows, read back with pdftotext (poppler-utils): the words
// of its pages with their boxes, for checking that a printed text is there
// whole and where it belongs.
#include <QList>
#include <QRectF>
#include <QString>

namespace testsupport {

// Whether pdftotext can be run here.
bool havePdfToText();

struct PdfWord {
    int page = 0;  // from 0
    QString text;
    QRectF mm;     // from the paper's top-left corner, in millimetres
};
// Every word of the file, page by page in reading order; empty when
// pdftotext fails.
QList<PdfWord> pdfWords(const QString& path);

// The words of `words` that lie on `page` and overlap `area` (mm), joined
// without blanks in reading order.
QString textIn(const QList<PdfWord>& words, int page, const QRectF& area);

}  // namespace testsupport
