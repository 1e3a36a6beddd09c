/*
 * Lists the places where the message catalogue may lie and picks the first that holds a file. The
 * environment is copied into a plain struct, and the locale names and candidate paths are worked
 * out from that struct and the executable's folder alone. The disk is looked at only in
 * FindCatalogue, so the order of candidates can be examined without any files.
 */
#include "core/CataloguePath.h"

#include "core/Files.h"

#include <cstdlib>

namespace {

std::string Variable(const char* name)
{
    // getenv gives null for an unset variable; turning that into an empty string makes unset and
    // empty count alike below.
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

CatalogueEnvironment CurrentCatalogueEnvironment()
{
    return {Variable("XDG_CONFIG_HOME"), Variable("HOME"), Variable("LC_ALL"),
            Variable("LC_MESSAGES"), Variable("LANG")};
}

std::vector<std::string> CatalogueLocales(const CatalogueEnvironment& env)
{
    // The first one set wins, as for the C library's own choice of message language.
    std::string name = !env.lcAll.empty()        ? env.lcAll
                       : !env.lcMessages.empty() ? env.lcMessages
                                                 : env.lang;
    name = name.substr(0, name.find_first_of(".@"));
    // A name that could leave the folder is no locale.
    if (name.empty() || name == "C" || name == "POSIX" ||
        name.find_first_of("/\\") != std::string::npos || name[0] == '.')
        return {};
    std::vector<std::string> locales{name};
    // "de_AT" has its underscore at 2, so "de" is added after it; a name that starts with the
    // underscore has no language part to add.
    const size_t region = name.find('_');
    if (region != std::string::npos && region > 0)
        locales.push_back(name.substr(0, region));
    return locales;
}

std::vector<std::string> CatalogueCandidates(const std::string& executableFolder,
                                             const CatalogueEnvironment& env)
{
    std::vector<std::string> files;
    // Relative values are ignored, as the base directory rules ask.
    std::string config = env.configHome;
    // A configHome of "conf" is dropped and a home of "/home/u" gives "/home/u/.config"; when
    // neither is absolute, the user's own file is left out of the list.
    if (config.empty() || config[0] != '/')
        config = env.home.empty() || env.home[0] != '/' ? "" : env.home + "/.config";
    if (!config.empty())
        files.push_back(config + "/quinlet/Quinlet.msg");
    const std::string installed = executableFolder + "/../share/quinlet/";
    for (const std::string& locale : CatalogueLocales(env)) {
        files.push_back(executableFolder + "/Quinlet." + locale + ".msg");
        files.push_back(installed + "Quinlet." + locale + ".msg");
    }
    files.push_back(executableFolder + "/Quinlet.msg");
    files.push_back(installed + "Quinlet.msg");
    return files;
}

std::string FindCatalogue(const std::string& executableFolder, const CatalogueEnvironment& env)
{
    for (const std::string& file : CatalogueCandidates(executableFolder, env))
        if (FileExists(file))
            return file;
    return executableFolder + "/Quinlet.msg";
}
