#pragma once
#include <functional>
#include <optional>
#include <string>

// Runs body in a child process that cannot pass the mode bits: as this user, or, for root
// (who reads and writes past every mode bit), as an unprivileged user to whom the folder and
// everything below it are handed first. Returns body's answer, or nothing when the child
// could not change user or did not end normally.
std::optional<bool> InChildAsOtherUser(const std::string& folder, const std::function<bool()>& body);
