/*
 * Runs a check in a forked child and brings its answer back as the exit status: 0 for true, 1 for
 * false, anything higher for no answer. What the body changes in memory stays in the child.
 */
#include "support/OtherUser.h"

#include <cerrno>
#include <filesystem>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

bool BecomeNobody(const std::string& folder)
{
    // lchown changes a symbolic link itself, not its target outside the folder.
    if (::lchown(folder.c_str(), kNobody, kNobody) != 0)
        return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0)
            return false;
    if (error)
        return false;
    // The user goes last, since without root the groups could no longer be changed.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
           ::geteuid() == kNobody;
}

}  // namespace

std::optional<bool> InChildAsOtherUser(const std::string& folder, const std::function<bool()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        if (::geteuid() == 0 && !BecomeNobody(folder))
            ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}
