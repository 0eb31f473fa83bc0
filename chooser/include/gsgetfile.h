/* Replacement file dialogs for Vorlacue: the interface a plugin library implements.
 *
 * A plugin is a shared library named libgsgetfile.so. Vorlacue looks for it in its own
 * folder, then in the absolute folders of LD_LIBRARY_PATH, then in the system library
 * folders; it loads the library for one dialog and unloads it afterwards. A library that
 * lacks the entry point a dialog needs is passed over for the desktop's own dialog.
 *
 * The program fills a GSOPENFILENAME record and calls gsGetOpenFileName to choose a file to
 * open or gsGetSaveFileName to choose one to save. The plugin shows its dialog and returns
 * nonzero when the user chose a file, with its full path written into lpstrFile as a text of
 * at most nMaxFile units, the terminating zero included; zero when the user cancelled.
 *
 * All texts are UTF-16. A file name byte that is not part of valid UTF-8 is given as the
 * unit 0xDC00 + byte, so every name on the disk can be returned exactly.
 *
 * The header is C99 and C++.
 *
 * Copyright (c) 2026 The Vorlacue developers. SPDX-License-Identifier: MIT
 * (the terms are in the LICENSE file of Vorlacue's sources and in its package's copyright
 * file): a plugin of any license may include it. */
#ifndef VORLACUE_GSGETFILE_H
#define VORLACUE_GSGETFILE_H

#include <stdint.h>

#if defined(__cplusplus)
typedef char16_t gs_char16_t;
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#include <uchar.h>
typedef char16_t gs_char16_t;
#else
/* What C11's <uchar.h> makes char16_t. */
typedef uint_least16_t gs_char16_t;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Flags: the dialog is the desktop's modern kind. */
#define OFN_EXPLORER 0x00080000u
/* The chosen file must exist. */
#define OFN_FILEMUSTEXIST 0x00001000u
/* The folder of the chosen file must exist. */
#define OFN_PATHMUSTEXIST 0x00000800u
/* Ask before a chosen file that exists is replaced. */
#define OFN_OVERWRITEPROMPT 0x00000002u
/* No "open as read-only" choice. */
#define OFN_HIDEREADONLY 0x00000004u

/* A hook into the dialog's messages; Vorlacue never sets one. */
typedef uintptr_t (*GSOFNHOOKPROC)(void* dialog, unsigned int message, uintptr_t wparam,
                                   intptr_t lparam);

typedef struct GSOPENFILENAME {
    /* sizeof(GSOPENFILENAME) as the program was built. */
    uint32_t lStructSize;
    /* The program's window that owns the dialog: an opaque token. */
    void* hwndOwner;
    /* Unused: null. */
    void* hInstance;
    /* Pairs of description and pattern, each zero-terminated, the list ended by a second
       zero, as in "Playlist Files (*.ASX)\0*.asx\0\0". Patterns match names whatever their
       case; several patterns in one are separated by ';'. */
    const gs_char16_t* lpstrFilter;
    /* Unused: null and 0. */
    gs_char16_t* lpstrCustomFilter;
    uint32_t nMaxCustFilter;
    /* Unused: 0 (the first filter is shown first). */
    uint32_t nFilterIndex;
    /* In: a zeroed buffer. Out: the chosen full path, zero-terminated. */
    gs_char16_t* lpstrFile;
    /* Units the plugin may write to lpstrFile, the terminating zero included. */
    uint32_t nMaxFile;
    /* Unused: null and 0. */
    gs_char16_t* lpstrFileTitle;
    uint32_t nMaxFileTitle;
    /* The folder to start in; null or empty: the dialog chooses. */
    const gs_char16_t* lpstrInitialDir;
    /* The dialog's title. */
    const gs_char16_t* lpstrTitle;
    /* OFN_* values. */
    uint32_t Flags;
    /* Unused by the program: 0 in, ignored out. */
    uint16_t nFileOffset;
    uint16_t nFileExtension;
    /* Unused: null, 0, null, null. */
    const gs_char16_t* lpstrDefExt;
    intptr_t lCustData;
    GSOFNHOOKPROC lpfnHook;
    const gs_char16_t* lpTemplateName;
} GSOPENFILENAME;

/* The two entry points, looked up by these names. */
typedef int (*GSGETFILENAMEPROC)(GSOPENFILENAME* request);

int gsGetOpenFileName(GSOPENFILENAME* request);
int gsGetSaveFileName(GSOPENFILENAME* request);

#ifdef __cplusplus
}
#endif

#endif
