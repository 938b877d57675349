// The window under a locale whose decimal point is a comma: a Qt application takes the user's
// locale into the C library at start-up, and the window must show the same numbers regardless.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <clocale>
#include <memory>
#include <string>

#include "app/form1.h"

namespace velmora {
namespace {

class LocaleWindowEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (QApplication::instance() == nullptr) app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "velmora_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const localeWindowEnvironment =
    ::testing::AddGlobalTestEnvironment(new LocaleWindowEnvironment);  // gtest owns and deletes it

// The C library's locale for one scope, and back to what it was.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, previous_.c_str()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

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
