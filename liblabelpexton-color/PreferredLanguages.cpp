/*
 * Turns the locale variables of the environment into language tags, best first. FromEnvironment
 * picks one locale, splits the LANGUAGE list when that locale allows it, and sends each entry
 * through Tag, which gives an empty string for what it cannot use; such entries and repeats are
 * dropped. List adds a fallback, so its result is never empty.
 */
#include "PreferredLanguages.h"

#include <algorithm>
#include <cstdlib>

namespace labelpexton {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool Letters(const std::string& s, size_t lo, size_t hi) {
    return s.size() >= lo && s.size() <= hi && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

}  // namespace

std::string PreferredLanguages::Tag(const std::string& locale) {
    std::string name = locale;
    std::string modifier;
    // The modifier is cut first: it follows the encoding, so erasing from the dot in
    // sr_RS.UTF-8@latin would lose it.
    if (const size_t at = name.find('@'); at != std::string::npos) {
        modifier = Lower(name.substr(at + 1));
        name.erase(at);
    }
    if (const size_t dot = name.find('.'); dot != std::string::npos) {
        name.erase(dot);
    }
    if (name.empty() || name == "C" || name == "POSIX") {
        return {};
    }
    std::string language = name, region;
    if (const size_t bar = name.find_first_of("_-"); bar != std::string::npos) {
        language = name.substr(0, bar);
        region = name.substr(bar + 1);
    }
    // Digits pass too, so es_419 gives es-419. zh_Hant_TW is refused: its region part, Hant_TW, is
    // too long and holds an underscore.
    if (!Letters(language, 2, 8) || (!region.empty() && !Letters(region, 2, 3))) {
        return {};
    }
    std::string tag = Lower(language);
    if (modifier == "latin") {
        tag += "-Latn";
    } else if (modifier == "cyrillic") {
        tag += "-Cyrl";
    }
    if (!region.empty()) {
        tag += "-" + Upper(region);
    }
    return tag;
}

std::vector<std::string> PreferredLanguages::FromEnvironment() {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Env(name);
        if (!locale.empty()) {
            break;
        }
    }
    std::vector<std::string> out;
    const auto add = [&](const std::string& entry) {
        const std::string tag = Tag(entry);
        if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end()) {
            out.push_back(tag);
        }
    };
    const std::string list = Env("LANGUAGE");
    if (!list.empty() && locale != "C" && locale != "POSIX" && !locale.empty()) {
        size_t start = 0;
        while (start <= list.size()) {
            // With no colon left, find gives npos and min turns it into the list's end; start then
            // passes the end and the loop stops. An empty piece, as in de::fr, adds nothing.
            const size_t colon = std::min(list.find(':', start), list.size());
            add(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
    // The locale itself counts only when LANGUAGE was ignored or gave no usable tag.
    if (out.empty()) {
        add(locale);
    }
    return out;
}

std::vector<std::string> PreferredLanguages::List() {
    std::vector<std::string> out = FromEnvironment();
    if (out.empty()) {
        out.push_back("en");
    }
    return out;
}

}  // namespace labelpexton
