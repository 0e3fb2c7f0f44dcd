/*
 * Turns a player frame into a picture file. The bitmap is copied into an image, its width is
 * worked out from an aspect text, a two-pass Hermite filter stretches it, and the result is
 * written through a temporary file. The pieces depend on each other's formats: SnapshotSize parses
 * the text AspectText makes, SnapshotFileName counts filters from 1 in the order SnapshotFilters
 * lists them, and the extension it adds decides the encoder in SaveSnapshot. No state is kept
 * between calls.
 */
#include "preview/snapshot.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "media/ffplayer.h"
#include "preview/previewmath.h"

namespace preview {

std::string AspectText(int aspectCode) {
    switch (aspectCode) {
        case 0:
            return "TV(4:3)";
        case 1:
            return "HDTV(16:9)";
        default:
            return "Unknown";
    }
}

QSize SnapshotSize(QSize frame, const std::string& aspectText) {
    if (aspectText == "Unknown") return frame;
    const size_t open = aspectText.find('(');
    // Searching from the opening bracket keeps the closing one behind it, so the length passed to
    // substr below cannot go negative.
    const size_t close = aspectText.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        throw std::invalid_argument("aspect text without a ratio");
    const std::string ratio = aspectText.substr(open + 1, close - open - 1);
    const size_t colon = ratio.find(':');
    if (colon == std::string::npos) throw std::invalid_argument("aspect ratio without ':'");
    const int n = std::stoi(ratio.substr(0, colon));
    const int d = std::stoi(ratio.substr(colon + 1));
    if (n <= 0 || d <= 0) throw std::invalid_argument("aspect ratio out of range");
    // The halving and doubling in integers drops an odd last pixel: 480 lines at 16:9 give 853.33,
    // then 853, then 852; 576 lines give exactly 1024.
    const int width = RoundHalfEven(frame.height() * static_cast<double>(n) / d) / 2 * 2;
    if (width <= 0) throw std::invalid_argument("no width");
    return {width, frame.height()};
}

namespace {

// Falls smoothly from 1 at distance 0 through 0.5 at 0.5 to 0 at 1 and beyond, and is never
// negative, so the resampler cannot overshoot at sharp edges.
double Hermite(double x) {
    x = std::fabs(x);
    return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

// One destination pixel's recipe: weights[k] applies to source pixel first + k, and the weights
// add up to 1 apart from float rounding.
struct Contribution {
    int first = 0;
    std::vector<float> weights;
};

// The weights of the source pixels that make each destination pixel; the
// filter widens when shrinking so every source pixel counts.
std::vector<Contribution> Contributions(int source, int target) {
    std::vector<Contribution> out(target);
    const double scale = static_cast<double>(target) / source;
    // Enlarging keeps a support of one source pixel either side; shrinking to half gives widen 0.5
    // and a support of 2.
    const double widen = scale < 1.0 ? scale : 1.0;
    const double support = 1.0 / widen;
    for (int i = 0; i < target; ++i) {
        // The destination pixel's centre in source coordinates, pixel centres lying at half
        // positions. Shrinking 4 pixels to 2, pixel 0 has its centre at 1.0 and looks at source
        // positions -1 to 3.
        const double centre = (i + 0.5) / scale;
        const int left = static_cast<int>(std::floor(centre - support));
        const int right = static_cast<int>(std::ceil(centre + support));
        Contribution& c = out[i];
        c.first = std::clamp(left, 0, source - 1);
        const int last = std::clamp(right, 0, source - 1);
        c.weights.assign(last - c.first + 1, 0.0f);
        double sum = 0;
        for (int j = left; j <= right; ++j) {
            const double w = Hermite((j + 0.5 - centre) * widen);
            if (w <= 0) continue;
            // Positions beyond the edge add their weight to the edge pixel, as if it were repeated
            // outward. In the 4 to 2 case, position -1 adds 0.156 to pixel 0's own 0.844, giving
            // it half of the total of 2.
            c.weights[std::clamp(j, 0, source - 1) - c.first] += static_cast<float>(w);
            sum += w;
        }
        if (sum <= 0) {  // no pixel under the filter: take the nearest
            c.weights.assign(1, 1.0f);
            c.first = std::clamp(static_cast<int>(centre), 0, source - 1);
            continue;
        }
        // Dividing by the sum keeps a flat area at its own brightness, whatever part of the filter
        // the pixel centres happen to hit.
        for (float& w : c.weights) w = static_cast<float>(w / sum);
    }
    return out;
}

}  // namespace

// Filters rows and columns separately, which costs far less than a two-dimensional filter. The
// buffer between the passes already has the new width but still the old height. Throws on a null
// source or an empty size.
QImage HermiteResample(const QImage& source, QSize size) {
    if (source.isNull() || size.width() <= 0 || size.height() <= 0)
        throw std::invalid_argument("nothing to resample");
    // Both passes step three bytes or floats per pixel, so any other layout, alpha included, has
    // to go first.
    const QImage src = source.convertToFormat(QImage::Format_RGB888);
    const int sw = src.width(), sh = src.height();
    const int dw = size.width(), dh = size.height();
    const auto across = Contributions(sw, dw);
    const auto down = Contributions(sh, dh);
    // Across first, into floats, then down.
    std::vector<float> middle(static_cast<size_t>(dw) * sh * 3);
    for (int y = 0; y < sh; ++y) {
        // Rows are fetched one by one because QImage may pad them; the float buffer has no
        // padding.
        const uchar* row = src.constScanLine(y);
        float* out = middle.data() + static_cast<size_t>(y) * dw * 3;
        for (int x = 0; x < dw; ++x) {
            const Contribution& c = across[x];
            float r = 0, g = 0, b = 0;
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const uchar* p = row + (c.first + k) * 3;
                r += c.weights[k] * p[0];
                g += c.weights[k] * p[1];
                b += c.weights[k] * p[2];
            }
            out[x * 3] = r;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = b;
        }
    }
    QImage dst(dw, dh, QImage::Format_RGB888);
    // Rounding to bytes waits until both passes are done, so the error of the first is not carried
    // into the second.
    auto clampByte = [](float v) {
        return static_cast<uchar>(std::clamp(std::lround(v), 0L, 255L));
    };
    for (int y = 0; y < dh; ++y) {
        const Contribution& c = down[y];
        uchar* out = dst.scanLine(y);
        for (int x = 0; x < dw; ++x) {
            float r = 0, g = 0, b = 0;
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const float* p = middle.data() + ((c.first + k) * dw + x) * 3;
                r += c.weights[k] * p[0];
                g += c.weights[k] * p[1];
                b += c.weights[k] * p[2];
            }
            out[x * 3] = clampByte(r);
            out[x * 3 + 1] = clampByte(g);
            out[x * 3 + 2] = clampByte(b);
        }
    }
    return dst;
}

// Gives a null image for a bitmap that is empty, not 24-bit, or whose buffer is shorter than
// stride times height.
QImage FrameImage(const media::TFrameBitmap& bitmap) {
    if (bitmap.Width <= 0 || bitmap.Height <= 0 || bitmap.BitsPerPixel != 24 ||
        bitmap.Pixels.size() < static_cast<size_t>(bitmap.Stride) * bitmap.Height)
        return {};
    // This image only borrows the bitmap's memory, with blue as the first byte; the copy returned
    // below owns its pixels and can outlive the bitmap.
    const QImage view(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride,
                      QImage::Format_BGR888);
    return view.copy();
}

QString DefaultSnapshotName(int itemNumber, const QDateTime& time) {
    return QString("Title%1(%2)").arg(itemNumber).arg(time.toString("yyyy-MM-dd HH.mm.ss"));
}

// A negative position means the place is unknown. Otherwise 3723000000 µs is 3723 s and gives "
// (01.02.03)". Only the last extension is cut, so "a.b.mkv" becomes "a.b".
QString SnapshotName(const std::string& videoFile, int itemNumber, int64_t positionUs,
                     const QDateTime& time) {
    QString stem = QFileInfo(QString::fromStdString(videoFile)).completeBaseName();
    if (stem.isEmpty()) stem = QStringLiteral("Title%1").arg(itemNumber);
    if (positionUs < 0)
        return stem + QStringLiteral("(%1)").arg(time.toString("yyyy-MM-dd HH.mm.ss"));
    const int64_t seconds = positionUs / 1000000;
    return stem + QStringLiteral(" (%1.%2.%3)")
                      .arg(seconds / 3600, 2, 10, QChar('0'))
                      .arg(seconds / 60 % 60, 2, 10, QChar('0'))
                      .arg(seconds % 60, 2, 10, QChar('0'));
}

QString SnapshotFolder(const std::string& stored, const std::string& fallback) {
    QString folder = QString::fromStdString(stored.empty() ? fallback : stored);
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

QStringList SnapshotFilters() {
    return {"JPEG Image File (*.jpg)", "Bitmaps (*.bmp)", "PNG Image File (*.png)"};
}

QString SnapshotFileName(const QString& chosen, int filterIndex) {
    QString name = chosen;
    const int slash = name.lastIndexOf('/');
    const int dot = name.lastIndexOf('.');
    // A dot that starts the file name is not an extension: "/home/.png" has its slash at 5 and its
    // dot at 6, so the name is kept and only gains the new extension.
    if (dot > slash + 1) {
        const QString typed = name.mid(dot).toLower();
        if (typed == ".jpg" || typed == ".jpeg" || typed == ".bmp" || typed == ".png")
            name.truncate(dot);
    }
    return name + (filterIndex == 1 ? ".jpg" : filterIndex == 3 ? ".png" : ".bmp");
}

bool SaveSnapshot(const QImage& image, const QString& fileName, QString& error) {
    const bool bmp = fileName.endsWith(".bmp", Qt::CaseInsensitive);
    const bool png = fileName.endsWith(".png", Qt::CaseInsensitive);
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and puts it in place at commit, so the failure returns
    // below leave an existing file of that name as it was.
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, bmp ? "bmp" : png ? "png" : "jpg");
    if (!bmp && !png) writer.setQuality(100);
    // Without alpha, both writers take 24-bit colour.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace preview
