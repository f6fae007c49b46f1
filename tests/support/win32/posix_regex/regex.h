#pragma once

// The POSIX regular-expression calls GoogleTest uses, on the standard
// library's extended grammar. mingw has no <regex.h>, and GoogleTest's own
// stand-in knows no brackets, braces or groups, which the shared tests use.

#include <cstddef>

struct regex_t {
    void* compiled;
    std::size_t re_nsub;
};
using regoff_t = long;
struct regmatch_t {
    regoff_t rm_so;
    regoff_t rm_eo;
};

#define REG_EXTENDED 1
#define REG_NOMATCH 1
#define REG_BADPAT 2

int regcomp(regex_t* re, const char* pattern, int flags);
int regexec(const regex_t* re, const char* text, std::size_t count, regmatch_t* matches, int flags);
void regfree(regex_t* re);
