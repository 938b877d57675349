#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace velmora {

// Text1: read-only text that breaks lines only at spaces. Qt's line breaking also breaks inside
// some numbers ("1." | "99999483"), which then read as two numbers; a word joiner at each such
// place forbids it. Copied text comes out without the joiners.
class SpaceWrappedText : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SpaceWrappedText(QWidget* parent = nullptr);

    // Replaces the whole text; LF line ends.
    void showText(const QString& text);
    // The text as given to showText: what a reader sees and a copy gives, without the joiners.
    [[nodiscard]] QString shownText() const;

protected:
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;
};

// `text` with a word joiner wherever a line could break after a character other than a space or
// a line end.
[[nodiscard]] QString joinedBetweenSpaces(const QString& text);

}  // namespace velmora
