// Snapshots of the preview: the picture's size after the aspect correction
// of DVD frames, the Hermite resampler that stretches it, the default name,
// the chosen name's extension and the writing of the JPEG or BMP file.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

namespace media {
struct TFrameBitmap;
}

namespace preview {

// "TV(4:3)" for 0, "HDTV(16:9)" for 1, "Unknown" for anything else.
std::string AspectText(int aspectCode);

// The size a frame is stretched to for its aspect text: the frame's height
// times n/d to the nearest even width below, the same height. The frame's
// own size when the text is "Unknown"; throws std::invalid_argument when
// the text can't be read.
QSize SnapshotSize(QSize frame, const std::string& aspectText);

// `source` resampled to `size` with the Hermite filter.
QImage HermiteResample(const QImage& source, QSize size);

// A 24-bit player bitmap as an image of its own (deep copy).
QImage FrameImage(const media::TFrameBitmap& bitmap);

// "Title<index>(YYYY-MM-DD HH.MM.SS)", no extension.
QString DefaultSnapshotName(int itemNumber, const QDateTime& time);

// The name offered for a snapshot: the video's file name without its
// extension and the picture's place in it, "holiday (00.01.23)"; a DVD title
// (no file name) is "Title<index>"; without a known place the wall clock's
// time as in DefaultSnapshotName. No extension.
QString SnapshotName(const std::string& videoFile, int itemNumber, int64_t positionUs,
                     const QDateTime& time);

// The save dialog's folder: the stored folder, or `fallback` when none is
// stored, ending with '/'.
QString SnapshotFolder(const std::string& stored, const std::string& fallback);

// The save dialog's filters in Qt's form: 1 = JPEG, 2 = BMP, 3 = PNG.
QStringList SnapshotFilters();

// The confirmed name with the extension of the filter in use: ".jpg" for
// filter 1, ".png" for filter 3, ".bmp" for any other. A picture extension
// the user typed (.jpg, .jpeg, .bmp, .png) is replaced; other dots are part
// of the name.
QString SnapshotFileName(const QString& chosen, int filterIndex);

// Writes `image` as a 24-bit BMP when the name ends in ".bmp" (any case),
// as a PNG (lossless) for ".png", else as a JPEG of quality 100. The file appears complete or not
// at all. False with `error` set when it could not be written.
bool SaveSnapshot(const QImage& image, const QString& fileName, QString& error);

}  // namespace preview
