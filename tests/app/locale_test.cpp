// The window under a locale whose decimal point is a comma: a Qt application takes the user's
// locale into the C library at start-up, and the window must show the same numbers regardless.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <clocale>
#include <memory>
#include <string>

#include "app/form1.h"
#include "report/locale_scope.h"

namespace velmora {
namespace {

using testing::LocaleScope;

struct Shown {
    QImage afterLoad;
    QImage afterFit;
    QString text;
};

// The demonstration set of a fixed seed, shown and then fitted.
Shown showAndFit(const char* locale) {
    const LocaleScope scope(locale);
    EXPECT_TRUE(scope.active()) << locale;
    Form1 form(std::make_unique<Mt24RandomSource>(11));
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    Shown shown;
    shown.afterLoad = form.picture();
    form.Command1_Click();
    shown.afterFit = form.picture();
    shown.text = form.text1()->toPlainText();
    return shown;
}

TEST(WindowLocale, ShowsTheSameUnderACommaLocale) {
    const Shown plain = showAndFit("C");
    ASSERT_TRUE(plain.text.startsWith(QStringLiteral("Частота общего колебания = "))) << plain.text.toStdString();
    ASSERT_TRUE(plain.text.contains(QLatin1Char('.')));
    for (const char* locale : {"ru_RU.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        if (!LocaleScope(locale).active()) GTEST_SKIP() << locale << " is not installed (make deps generates it)";
        const Shown local = showAndFit(locale);
        EXPECT_EQ(local.text.toStdString(), plain.text.toStdString());
        EXPECT_TRUE(local.afterLoad == plain.afterLoad) << "the pictures after the load differ";
        EXPECT_TRUE(local.afterFit == plain.afterFit) << "the pictures after the fit differ";
    }
}

}  // namespace
}  // namespace velmora
