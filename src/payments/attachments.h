#pragma once
// A payment's supporting papers: pictures reduced to the standard size with a
// thumbnail and kept as JPEG files in the program folder, documents left
// where they are, and both read whole when the form is saved.
#include <QImage>
#include <QString>
#include <optional>

#include "payments/reimbursement.h"

namespace payments {

// Draws `source` reduced by `step` onto a box of `box` pixels: each target
// pixel is the mean of the source pixels on its block's diagonal (divided by
// the step even where the diagonal leaves the picture), rounded half to even.
// Pixels that fall outside the box are not kept.
QImage reduceByBlocks(const QImage& source, int step, const QSize& box);

// The picture fitted into the 1024 × 768 canvas, and its 75 × 56 thumbnail.
QImage fitToCanvas(const QImage& picture);
QImage thumbnailOf(const QImage& canvas);

// The name a chosen picture's files take: its file name, made safe, up to
// the first ".".
QString pictureStem(const QString& chosenPath);

struct PictureFiles {
    QString picture;
    QString thumbnail;
};
// Reduces the chosen picture and writes it and its thumbnail into the
// folder "MyPictureFile" of the program folder, under its stem, or the stem
// followed by "(2)", "(3)" … when files of that name are already there;
// nullopt when the file is not a picture that can be read. Throws
// std::runtime_error, with nothing of the picture kept, when the chosen file
// is not a regular file, is larger than the picture reader takes or changes
// while it is read (naming it), or when the folder or either file cannot be
// written.
std::optional<PictureFiles> storePicture(const QString& chosenPath);

// The bytes of one listed attachment for the save: a picture with its
// thumbnail ("Jpg"), or a document with the suffix after its last ".".
// Throws when a file is missing, unreadable, empty or over
// storedfile::kMaxBytes.
StoredAttachment readAttachment(bool picture, const QString& path, const QString& thumbnail = QString());

// Throws, naming the file, when a document chosen now could not be stored
// with the form later: it is not a regular file, or it is over the limit.
void refuseUnlessStorable(const QString& chosenPath);

// Whether the documents (报销附件) of a form line add up to `amount`; false
// when the line has none.
bool attachmentTotalMatches(long long lineId, const Decimal& amount);

}  // namespace payments
