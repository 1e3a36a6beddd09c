#pragma once
#include "core/Text.h"

#include <string>

// The catalogue's texts, loaded once before any window exists and never changed after.
extern StringList UITexts;
extern StringList Messages;
extern bool CatalogueFailed;
// The caption of the directory tree's root, from the catalogue.
extern std::string RootCaption;

// Messages from 16 on belong to features beyond the 92 lines of the original catalogue. A
// catalogue without them (a translation made for those lines) reads them in English.
enum NewMessage : size_t {
    msgSaveFailed = 16,  // "The playlist and the settings cannot be saved."
    msgSaveRetry,        // the button that tries again
    msgSaveDiscard,      // the button that quits without saving
    msgEndOfNew
};
// The built-in English of message n, or an empty text when it has none.
const std::string& BuiltInMessage(size_t n);

// UI text n and message n; a text the catalogue does not have reads as empty, or for a new
// message as its built-in English.
const std::string& UIText(size_t n);
const std::string& Msg(size_t n);
// The same, ready for display.
QString UITextQ(size_t n);
QString MsgQ(size_t n);

// Loads the first catalogue found: the user's own, the locale's, then Quinlet.msg.
void LoadCatalogue();
// Loads the catalogue from one file; used by LoadCatalogue and by tests.
void LoadCatalogueFrom(const std::string& fileName);
