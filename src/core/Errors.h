#pragma once
#include <stdexcept>
#include <string>

// An error that ends the handler it is raised in; its text is shown to the user.
class EQuinletError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
