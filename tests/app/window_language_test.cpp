// The window speaks one language: Russian by default, English with VELMORA_LANG=en. Text1 after a
// load, an unusable file, a fit and a refused fit, the fit button's picture and every text of the
// translation are in the chosen language and hold none of the other.

#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QImage>
#include <QXmlStreamReader>
#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/window_language.h"
#include "data/temp_dir.h"
#include "report/one_language.h"

namespace velmora {
namespace {

constexpr const char* kTwoProcesses = "0 1\n1 3\n2 2\n3 5\n4 1\n5 4\n\n\n0 7\n1 8\n2 6\n3 9\n4 7\n";

struct Shown {
    std::vector<std::string> texts;  // Text1 after each step
    QImage fitButton;
};

QString path(const testing::TempDir& dir, const char* name) {
    return QString::fromStdString((dir.path() / name).string());
}

// Text1 after the start, a fit, an unusable file, the fit button pressed on it, a constant
// process, the fit refused for it, and a model of two frequencies.
Shown showEveryText(const char* language) {
    const testing::TempDir dir;
    dir.write("data.txt", kTwoProcesses);
    dir.write("words.txt", "no numbers here\n");
    dir.write("flat.txt", "0 5\n1 5\n2 5\n");
    dir.write("gone.txt", kTwoProcesses);
    if (language) qputenv("VELMORA_LANG", language);
    else qunsetenv("VELMORA_LANG");
    Shown shown;
    {
        const WindowLanguage windowLanguage;
        Form1 form(std::make_unique<Mt24RandomSource>(5));
        form.show();
        const auto text = [&] { return form.text1()->toPlainText().toStdString(); };
        shown.texts.push_back(text());
        EXPECT_TRUE(form.openFile(path(dir, "data.txt")));
        form.Command1_Click();
        shown.texts.push_back(text());
        const auto loadAndFit = [&](const char* name, bool removeBeforeTheLoad) {
            EXPECT_TRUE(form.openFile(path(dir, name))) << name;
            if (removeBeforeTheLoad) {
                std::filesystem::remove(dir.path() / name);
                form.File1_DblClick();  // still listed, gone when loaded
            }
            shown.texts.push_back(text());
            form.Command1_Click();
            shown.texts.push_back(text());
        };
        loadAndFit("words.txt", false);
        loadAndFit("gone.txt", true);
        loadAndFit("flat.txt", false);
        // The whole model of two frequencies.
        EXPECT_TRUE(form.openFile(QStringLiteral(VELMORA_EXAMPLES_DIR "/two_frequencies.txt")));
        form.Command1_Click();
        EXPECT_TRUE(form.addFrequency());
        shown.texts.push_back(text());
        shown.fitButton = form.command(1)->icon().pixmap(form.command(1)->iconSize()).toImage();
    }
    qunsetenv("VELMORA_LANG");
    return shown;
}

// The picture as a button shows it, made from the resource the same way the window makes it.
bool samePicture(const QImage& shown, const QString& resource) {
    const QPixmap picture(resource);
    const QImage expected = QIcon(picture).pixmap(picture.size()).toImage();
    return !picture.isNull() && shown.convertToFormat(QImage::Format_ARGB32) == expected.convertToFormat(QImage::Format_ARGB32);
}

TEST(WindowLanguage, EnglishWindowShowsNoRussian) {
    const Shown shown = showEveryText("en");
    ASSERT_EQ(shown.texts.size(), 9u);
    for (const std::string& text : shown.texts) EXPECT_TRUE(testing::isEnglishText(text)) << text;
    EXPECT_EQ(shown.texts[1].rfind("Frequency of the common oscillation = ", 0), 0u) << shown.texts[1];
    EXPECT_EQ(shown.texts[2].rfind("The file holds no data", 0), 0u) << "the reason first: " << shown.texts[2];
    EXPECT_EQ(shown.texts[4].rfind("The file cannot be read: the file does not exist.", 0), 0u) << shown.texts[4];
    EXPECT_EQ(shown.texts[8].rfind("Model of several common frequencies", 0), 0u) << shown.texts[8];
    EXPECT_TRUE(samePicture(shown.fitButton, QStringLiteral(":/command1_en.png")));
}

TEST(WindowLanguage, RussianByDefaultShowsNoEnglish) {
    const Shown shown = showEveryText(nullptr);
    ASSERT_EQ(shown.texts.size(), 9u);
    for (const std::string& text : shown.texts) {
        EXPECT_TRUE(testing::hasCyrillic(text)) << text;
        EXPECT_TRUE(testing::foreignWords(text).empty()) << text;
    }
    EXPECT_EQ(shown.texts[1].rfind("Частота общего колебания = ", 0), 0u) << shown.texts[1];
    EXPECT_EQ(shown.texts[2].rfind("В файле нет данных", 0), 0u) << "the reason first: " << shown.texts[2];
    EXPECT_EQ(shown.texts[8].rfind("Модель из нескольких общих частот", 0), 0u) << shown.texts[8];
    EXPECT_TRUE(samePicture(shown.fitButton, QStringLiteral(":/command1.png")));
    EXPECT_FALSE(samePicture(shown.fitButton, QStringLiteral(":/command1_en.png")));
}

// Every tr() text of the window through the translation file: the source is Russian, the
// translation English and finished.
TEST(WindowLanguage, EveryTranslatedTextIsInItsLanguage) {
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/translations/velmora_en.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int messages = 0;
    std::string source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText().toStdString();
            ++messages;
            EXPECT_TRUE(testing::hasCyrillic(source)) << source;
            EXPECT_TRUE(testing::foreignWords(source).empty()) << source;
        } else if (xml.name() == QLatin1String("translation")) {
            const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            const std::string english = xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
            EXPECT_FALSE(unfinished) << source;
            EXPECT_TRUE(testing::isEnglishText(english)) << source << " -> " << english;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(messages, 30);
}

}  // namespace
}  // namespace velmora
