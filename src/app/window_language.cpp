/*
 * Installs, for as long as a WindowLanguage lives, the Qt translators its language needs: the
 * program's English texts from resources, or else Qt's own Russian texts from Qt's translations
 * directory. It owns every translator it installed and removes each one when destroyed.
 */
#include "app/window_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace velmora {

Language chosenLanguage() { return languageNamed(qEnvironmentVariable("VELMORA_LANG").toStdString()); }

WindowLanguage::WindowLanguage() : english_(chosenLanguage() == Language::English) {
    if (english_) {
        install(QStringLiteral("velmora_en"), QStringLiteral(":/i18n"));
    } else {
        install(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
}

WindowLanguage::~WindowLanguage() {
    for (const auto& translator : installed_) QCoreApplication::removeTranslator(translator.get());
}

// A translation that is missing leaves the texts as they are written.
void WindowLanguage::install(const QString& file, const QString& directory) {
    auto translator = std::make_unique<QTranslator>();
    // A translator that fails to load or install is dropped here, so installed_ holds only those
    // the destructor must remove.
    if (!translator->load(file, directory) || !QCoreApplication::installTranslator(translator.get())) return;
    installed_.push_back(std::move(translator));
}

}  // namespace velmora
