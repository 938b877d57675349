/*
 * Stops lines from breaking inside numbers. joinedBetweenSpaces puts U+2060 WORD JOINER at each
 * line-break opportunity that does not follow whitespace. SpaceWrappedText shows that text and
 * strips the joiners from shownText and from copied or dragged selections.
 */
#include "app/text_wrapping.h"

#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QTextDocumentFragment>
#include <QTextOption>

namespace velmora {

namespace {
constexpr QChar kWordJoiner(0x2060);
}

QString joinedBetweenSpaces(const QString& text) {
    QString joined;
    joined.reserve(text.size() + text.size() / 8);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype copied = 0;
    for (qsizetype at = breaks.toNextBoundary(); at != -1 && at < text.size(); at = breaks.toNextBoundary()) {
        // A break at the start or after whitespace stays open, and the loop skips the boundary at
        // the very end. If Qt allows a break after "1." in "1.99999483", a joiner goes between
        // "1." and "99999483".
        if (at == 0 || text.at(at - 1).isSpace()) continue;
        joined += QStringView(text).mid(copied, at - copied);
        joined += kWordJoiner;
        copied = at;
    }
    joined += QStringView(text).mid(copied);
    return joined;
}

SpaceWrappedText::SpaceWrappedText(QWidget* parent) : QPlainTextEdit(parent) {
    setWordWrapMode(QTextOption::WordWrap);
}

void SpaceWrappedText::showText(const QString& text) { setPlainText(joinedBetweenSpaces(text)); }

QString SpaceWrappedText::shownText() const { return toPlainText().remove(kWordJoiner); }

QMimeData* SpaceWrappedText::createMimeDataFromSelection() const {
    QString selected = textCursor().selection().toPlainText();
    selected.remove(kWordJoiner);
    auto* data = new QMimeData;
    data->setText(selected);
    return data;
}

}  // namespace velmora
