#pragma once
#include <string>
#include <vector>

// What the catalogue's place depends on besides the executable's folder.
struct CatalogueEnvironment {
    std::string configHome;  // XDG_CONFIG_HOME
    std::string home;        // HOME, for the default of XDG_CONFIG_HOME
    std::string lcAll;       // LC_ALL
    std::string lcMessages;  // LC_MESSAGES
    std::string lang;        // LANG
};

// This process's environment.
CatalogueEnvironment CurrentCatalogueEnvironment();

// The language of messages as catalogue suffixes, most specific first: "de_AT.UTF-8@euro"
// gives de_AT and de; the C and POSIX locales give none.
std::vector<std::string> CatalogueLocales(const CatalogueEnvironment& env);

// The files tried in order: the user's own Quinlet.msg, the locale's Quinlet.<locale>.msg
// beside the executable and in ../share/quinlet/, then Quinlet.msg in the same two places.
std::vector<std::string> CatalogueCandidates(const std::string& executableFolder,
                                             const CatalogueEnvironment& env);

// The first candidate that exists; else Quinlet.msg beside the executable, whose reading
// then fails.
std::string FindCatalogue(const std::string& executableFolder, const CatalogueEnvironment& env);
