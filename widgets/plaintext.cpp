/*
 * Translates finished English messages for display, including those with names or numbers already
 * filled in. A message is first looked up whole; failing that, it is matched against known frames,
 * its varying parts are taken out and put into the translated frame. What matches nothing is shown
 * in English. The lookup works only while the lists hold the same wording as the messages.
 */
#include "widgets/plaintext.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Has to equal the context written in each macro below, or the lookup finds nothing.
constexpr const char* kContext = "Messages";

// Frames around varying parts, "%1" and "%2"; the first that fits wins, so
// a longer frame goes before a shorter one it could be taken for.
constexpr const char* kFrames[] = {
    QT_TRANSLATE_NOOP("Messages", "Title %1 can not be convert, click 'Ok' button continue."),
    QT_TRANSLATE_NOOP("Messages", "Cannot open the folder \"%1\": no file manager answered"),
    QT_TRANSLATE_NOOP("Messages", "Cannot write into the output folder \"%1\": %2"),
    QT_TRANSLATE_NOOP("Messages", "Elapsed time: %1   Remaining time: %2"),
    QT_TRANSLATE_NOOP("Messages",
                      "The saved job list could not be read (%1).\nIt stays as %2; the list "
                      "starts empty."),
    QT_TRANSLATE_NOOP("Messages",
                      "The saved job list could not be read (%1).\nIt was kept as %2; the list "
                      "starts empty."),
    QT_TRANSLATE_NOOP("Messages", "This file was left out:\n%1"),
    QT_TRANSLATE_NOOP("Messages", "These files were left out:\n%1"),
    QT_TRANSLATE_NOOP("Messages", "Your profiles in %1 cannot be read (%2)."),
    QT_TRANSLATE_NOOP("Messages", "You have a profile named \"%1\" already."),
    QT_TRANSLATE_NOOP("Messages", "There is no profile named \"%1\"."),
    QT_TRANSLATE_NOOP("Messages", "Unable to write to %1"),
    QT_TRANSLATE_NOOP("Messages", "Cannot read %1."),
    QT_TRANSLATE_NOOP("Messages", "Failed: %1"),
    QT_TRANSLATE_NOOP("Messages", "Incomplete: %1"),
    QT_TRANSLATE_NOOP("Messages", "Done: %1"),
    QT_TRANSLATE_NOOP("Messages", "Stopped at %1 %"),
    QT_TRANSLATE_NOOP("Messages", "Stopped at %1 % \u2014 Resume"),
    QT_TRANSLATE_NOOP("Messages", "%1, kept as a track"),
    QT_TRANSLATE_NOOP("Messages", "%1, burned into the picture"),
    QT_TRANSLATE_NOOP("Messages", "[kept] %1"),
    QT_TRANSLATE_NOOP("Messages", "[burned] %1"),
};

// Whole texts, listed here so that the translation tools find them.
[[maybe_unused]] constexpr const char* kWhole[] = {
    QT_TRANSLATE_NOOP("Messages", "Please select the files you want to rip!"),
    QT_TRANSLATE_NOOP("Messages", "Skipped"),
    QT_TRANSLATE_NOOP("Messages", "A profile needs a name."),
    QT_TRANSLATE_NOOP("Messages", "Source file not found"),
    QT_TRANSLATE_NOOP("Messages", "Waiting..."),
    QT_TRANSLATE_NOOP("Messages", "Paused"),
    QT_TRANSLATE_NOOP("Messages", "Cancelled"),
    QT_TRANSLATE_NOOP("Messages", "Disable"),
    QT_TRANSLATE_NOOP("Messages", "N/A"),
};

}  // namespace

QString ShownText(const std::string& english) {
    const QString text = QString::fromStdString(english);
    if (text.isEmpty()) return text;
    // Held in a variable because the lookup takes a plain pointer into these bytes.
    const QByteArray key = text.toUtf8();
    const QString whole = QCoreApplication::translate(kContext, key.constData());
    // The lookup hands back its source text when it has no translation, so an equal result means
    // none was found.
    if (whole != text) return whole;
    // Matches just the two places, so the last sign in "Stopped at %1 %" stays a literal percent
    // sign.
    static const QRegularExpression kPlace(QStringLiteral("%[12]"));
    for (const char* frame : kFrames) {
        const QString f = QString::fromUtf8(frame);
        const QString framed = QCoreApplication::translate(kContext, frame);
        if (framed == f) continue;  // not translated: the text stays as it came
        // The frame's own words literally, each place a non-empty part.
        QString pattern = QStringLiteral("^");
        // The place number behind each capture, in the order the places stand in the English
        // frame.
        QList<int> order;
        qsizetype from = 0;
        for (auto it = kPlace.globalMatch(f); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Escaping keeps brackets, dots and question marks in a frame from acting as pattern
            // signs. "Elapsed time: 00:10   Remaining time: 01:00" gives the parts "00:10" and
            // "01:00".
            pattern += QRegularExpression::escape(f.mid(from, m.capturedStart() - from)) +
                       QStringLiteral("(.+?)");
            order << m.captured().mid(1).toInt();
            from = m.capturedEnd();
        }
        pattern += QRegularExpression::escape(f.mid(from)) + QStringLiteral("$");
        // The pattern is anchored at both ends, so a frame must account for the whole text. The
        // option lets a part run over line breaks, as a list of left-out files may.
        const QRegularExpressionMatch m =
            QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(text);
        if (!m.hasMatch()) continue;
        QString parts[2];
        // Capture 0 is the whole match, so the parts start at 1. They are stored by place number,
        // which lets a translation put %2 before %1.
        for (int i = 0; i < order.size(); ++i) parts[order[i] - 1] = m.captured(i + 1);
        // Both parts go in with one call: with two calls in a row, a folder name containing "%2"
        // would have the second part put into it. The parts themselves are not translated.
        return order.size() > 1 ? framed.arg(parts[0], parts[1]) : framed.arg(parts[0]);
    }
    return text;
}
