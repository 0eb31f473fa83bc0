/* A replacement dialog library for the tests, written as a plugin author would, in C99 on
 * the public header alone. It shows no dialog: it answers from a file and notes what it was
 * asked.
 *
 *   GSGETFILE_TEST_ANSWER  a file whose first line is "ok", "cancel" or "overflow" and whose
 *                          remaining bytes are the path to answer "ok" with (UTF-8; a byte
 *                          that is not part of valid UTF-8 is given as 0xDC00 + byte).
 *                          "ok N" also answers that the user picked the filter N (from 1).
 *                          "overflow" writes more than nMaxFile units and no terminator.
 *                          Without the file every dialog is cancelled.
 *   GSGETFILE_TEST_RECORD  a file rewritten at each call with every field of the request.
 *   GSGETFILE_TEST_LOG     a file that gets a line "load", "open", "save" or "unload" as
 *                          the library is loaded, called and unloaded.
 *
 * Built without GSGETFILE_TEST_NO_OPEN or GSGETFILE_TEST_NO_SAVE, it lacks that entry point. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gsgetfile.h"

static void logLine(const char* what) {
    const char* name = getenv("GSGETFILE_TEST_LOG");
    FILE* file;
    if (name == NULL) {
        return;
    }
    file = fopen(name, "a");
    if (file != NULL) {
        fprintf(file, "%s\n", what);
        fclose(file);
    }
}

__attribute__((constructor)) static void onLoad(void) {
    logLine("load");
}

__attribute__((destructor)) static void onUnload(void) {
    logLine("unload");
}

static void putUnits(FILE* out, const char* name, const gs_char16_t* text, int untilTwoZeros) {
    size_t i = 0;
    fprintf(out, "%s=", name);
    if (text == NULL) {
        fprintf(out, "null\n");
        return;
    }
    fprintf(out, "u");
    for (;;) {
        if (text[i] == 0 && (!untilTwoZeros || (i > 0 && text[i - 1] == 0))) {
            break;
        }
        fprintf(out, "%04x", (unsigned)text[i]);
        ++i;
    }
    /* A filter keeps its zeros: its final two are shown, the one that ends it included. */
    if (untilTwoZeros) {
        fprintf(out, "0000");
    }
    fprintf(out, "\n");
}

static void record(const char* entry, const GSOPENFILENAME* r) {
    const char* name = getenv("GSGETFILE_TEST_RECORD");
    FILE* out;
    size_t zeros = 0;
    size_t i;
    if (name == NULL || (out = fopen(name, "w")) == NULL) {
        return;
    }
    fprintf(out, "entry=%s\n", entry);
    fprintf(out, "sizeof=%u\n", (unsigned)sizeof(GSOPENFILENAME));
    fprintf(out, "lStructSize=%lu\n", (unsigned long)r->lStructSize);
    fprintf(out, "hwndOwner=%llx\n", (unsigned long long)(uintptr_t)r->hwndOwner);
    fprintf(out, "hInstance=%llx\n", (unsigned long long)(uintptr_t)r->hInstance);
    putUnits(out, "lpstrFilter", r->lpstrFilter, 1);
    putUnits(out, "lpstrCustomFilter", r->lpstrCustomFilter, 0);
    fprintf(out, "nMaxCustFilter=%lu\n", (unsigned long)r->nMaxCustFilter);
    fprintf(out, "nFilterIndex=%lu\n", (unsigned long)r->nFilterIndex);
    /* The program promises a zeroed buffer of 1024 units; a smaller one shows up under the
       address sanitizer. */
    if (r->lpstrFile != NULL) {
        for (i = 0; i < 1024; ++i) {
            zeros += r->lpstrFile[i] == 0;
        }
    }
    fprintf(out, "lpstrFile=%s\n", r->lpstrFile == NULL ? "null" : "buffer");
    fprintf(out, "lpstrFileZeros=%lu\n", (unsigned long)zeros);
    fprintf(out, "nMaxFile=%lu\n", (unsigned long)r->nMaxFile);
    putUnits(out, "lpstrFileTitle", r->lpstrFileTitle, 0);
    fprintf(out, "nMaxFileTitle=%lu\n", (unsigned long)r->nMaxFileTitle);
    putUnits(out, "lpstrInitialDir", r->lpstrInitialDir, 0);
    putUnits(out, "lpstrTitle", r->lpstrTitle, 0);
    fprintf(out, "Flags=%lx\n", (unsigned long)r->Flags);
    fprintf(out, "nFileOffset=%u\n", (unsigned)r->nFileOffset);
    fprintf(out, "nFileExtension=%u\n", (unsigned)r->nFileExtension);
    putUnits(out, "lpstrDefExt", r->lpstrDefExt, 0);
    fprintf(out, "lCustData=%lld\n", (long long)r->lCustData);
    fprintf(out, "lpfnHook=%s\n", r->lpfnHook == NULL ? "null" : "set");
    putUnits(out, "lpTemplateName", r->lpTemplateName, 0);
    fclose(out);
}

static int continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

/* One character of UTF-8 at p (n bytes left) as a code point, and its length; 0 when the
   lead byte starts no valid sequence. */
static size_t decodeOne(const unsigned char* p, size_t n, unsigned long* cp) {
    if (p[0] < 0x80) {
        *cp = p[0];
        return 1;
    }
    if (p[0] >= 0xC2 && p[0] <= 0xDF && n >= 2 && continuation(p[1])) {
        *cp = ((unsigned long)(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (p[0] >= 0xE0 && p[0] <= 0xEF && n >= 3 && continuation(p[1]) && continuation(p[2])) {
        *cp = ((unsigned long)(p[0] & 0x0F) << 12) | ((unsigned long)(p[1] & 0x3F) << 6) |
              (p[2] & 0x3F);
        return (*cp >= 0x800 && (*cp < 0xD800 || *cp > 0xDFFF)) ? 3 : 0;
    }
    if (p[0] >= 0xF0 && p[0] <= 0xF4 && n >= 4 && continuation(p[1]) && continuation(p[2]) &&
        continuation(p[3])) {
        *cp = ((unsigned long)(p[0] & 0x07) << 18) | ((unsigned long)(p[1] & 0x3F) << 12) |
              ((unsigned long)(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        return (*cp >= 0x10000 && *cp <= 0x10FFFF) ? 4 : 0;
    }
    return 0;
}

static int answer(const char* entry, GSOPENFILENAME* r) {
    const char* name = getenv("GSGETFILE_TEST_ANSWER");
    unsigned char bytes[8192];
    size_t length;
    size_t at;
    size_t units = 0;
    FILE* in;

    logLine(entry);
    record(entry, r);
    if (name == NULL || (in = fopen(name, "rb")) == NULL) {
        return 0;
    }
    length = fread(bytes, 1, sizeof bytes, in);
    fclose(in);

    if (length >= 8 && memcmp(bytes, "overflow", 8) == 0) {
        for (at = 0; at < r->nMaxFile + 10; ++at) {
            r->lpstrFile[at] = at == 0 ? '/' : 'x';
        }
        return 1;
    }
    if (length < 3 || memcmp(bytes, "ok", 2) != 0 || (bytes[2] != '\n' && bytes[2] != ' ')) {
        return 0;
    }
    at = 3;
    if (bytes[2] == ' ') {
        unsigned long filter = 0;
        for (; at < length && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
            filter = filter * 10 + (unsigned long)(bytes[at] - '0');
        }
        if (at >= length || bytes[at] != '\n') {
            return 0;
        }
        ++at;
        r->nFilterIndex = (uint32_t)filter;
    }
    for (; at < length && units + 2 < r->nMaxFile;) {
        unsigned long cp = 0;
        const size_t used = decodeOne(bytes + at, length - at, &cp);
        if (used == 0) {
            r->lpstrFile[units++] = (gs_char16_t)(0xDC00 + bytes[at]);
            at += 1;
        } else if (cp >= 0x10000) {
            r->lpstrFile[units++] = (gs_char16_t)(0xD800 + ((cp - 0x10000) >> 10));
            r->lpstrFile[units++] = (gs_char16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF));
            at += used;
        } else {
            r->lpstrFile[units++] = (gs_char16_t)cp;
            at += used;
        }
    }
    r->lpstrFile[units] = 0;
    return 1;
}

#ifndef GSGETFILE_TEST_NO_OPEN
int gsGetOpenFileName(GSOPENFILENAME* request) {
    return answer("open", request);
}
#endif

#ifndef GSGETFILE_TEST_NO_SAVE
int gsGetSaveFileName(GSOPENFILENAME* request) {
    return answer("save", request);
}
#endif
