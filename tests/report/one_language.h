#pragma once

// Checks that a text shown to a user is in one language: no Cyrillic letter in an English text; no
// Latin word in a Russian text other than the tokens both languages share (the program's name,
// the formula's letters and "sin", codes and file types in capitals, file extensions, the CLI's
// option names).

#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

inline bool hasCyrillic(std::string_view utf8) {
    // Cyrillic letters are U+0400..U+04FF: lead bytes 0xD0..0xD3 in UTF-8.
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xD0 && byte <= 0xD3) return true;
    }
    return false;
}

inline bool isLatin(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool sharedToken(std::string_view text, std::size_t start, std::string_view word) {
    if (word == "Velmora" || word == "sin" || word.size() == 1) return true;
    bool capitals = true;
    for (const char c : word) capitals = capitals && c >= 'A' && c <= 'Z';
    if (capitals) return true;                                              // PNG, JSON, EXDEV
    if (start > 0 && (text[start - 1] == '.' || text[start - 1] == '-')) return true;  // *.txt, --option
    return false;
}

// The Latin words of a Russian text that are not shared tokens.
inline std::vector<std::string> foreignWords(std::string_view text) {
    std::vector<std::string> foreign;
    for (std::size_t i = 0; i < text.size();) {
        if (!isLatin(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && (isLatin(text[end]) || (text[end] == '-' && end + 1 < text.size() && isLatin(text[end + 1]))))
            ++end;
        const std::string_view word = text.substr(i, end - i);
        if (!sharedToken(text, i, word)) foreign.emplace_back(word);
        i = end;
    }
    return foreign;
}

inline bool isRussianText(std::string_view text) { return hasCyrillic(text) && foreignWords(text).empty(); }

inline bool isEnglishText(std::string_view text) {
    bool latin = false;
    for (const char c : text) latin = latin || isLatin(c);
    return latin && !hasCyrillic(text);
}

}  // namespace velmora::testing
