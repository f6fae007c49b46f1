#include "regex.h"

#include <regex>

int regcomp(regex_t* re, const char* pattern, int) {
    re->compiled = nullptr;
    re->re_nsub = 0;
    try {
        auto* compiled = new std::regex(pattern, std::regex::extended);
        re->compiled = compiled;
        re->re_nsub = compiled->mark_count();
        return 0;
    } catch (const std::regex_error&) {
        return REG_BADPAT;
    }
}

int regexec(const regex_t* re, const char* text, std::size_t count, regmatch_t* matches, int) {
    const auto* compiled = static_cast<const std::regex*>(re->compiled);
    if (!compiled) return REG_NOMATCH;
    std::cmatch found;
    if (!std::regex_search(text, found, *compiled)) return REG_NOMATCH;
    for (std::size_t i = 0; i < count; ++i) {
        const bool matched = i < found.size() && found[i].matched;
        matches[i].rm_so = matched ? static_cast<regoff_t>(found.position(i)) : -1;
        matches[i].rm_eo = matched ? static_cast<regoff_t>(found.position(i) + found.length(i)) : -1;
    }
    return 0;
}

void regfree(regex_t* re) {
    delete static_cast<std::regex*>(re->compiled);
    re->compiled = nullptr;
}
