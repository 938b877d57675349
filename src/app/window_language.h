#pragma once

#include <QTranslator>
#include <memory>
#include <vector>

#include "report/messages.h"

namespace velmora {

// The language VELMORA_LANG chooses ("en": English; otherwise Russian), for the core's texts.
Language chosenLanguage();

// The language of the window for as long as it lives. The window speaks Russian; VELMORA_LANG=en
// at start switches its own texts to English. Qt's own texts in dialogs (file dialogs, standard
// buttons) follow the window's language where Qt ships a translation. Made before the window, as
// texts are translated when they are set.
class WindowLanguage {
public:
    WindowLanguage();
    ~WindowLanguage();
    WindowLanguage(const WindowLanguage&) = delete;
    WindowLanguage& operator=(const WindowLanguage&) = delete;

    [[nodiscard]] bool english() const { return english_; }

private:
    void install(const QString& file, const QString& directory);

    bool english_ = false;
    std::vector<std::unique_ptr<QTranslator>> installed_;
};

}  // namespace velmora
