#pragma once
#include "core/InitUnit.h"
#include "core/MessageBoxes.h"

#include <QString>

#include <exception>

// Every event handler runs inside Guard: an error ends the handler, its text is shown in a
// message box captioned with the program title, and the program goes on.
void ShowHandlerError(const QString& text);

template <class F>
void Guard(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ShowHandlerError(QString::fromLocal8Bit(e.what()));
    }
}

// A slot that runs a member handler inside Guard.
template <class T>
auto Guarded(T* self, void (T::*handler)())
{
    return [self, handler] { Guard([&] { (self->*handler)(); }); };
}
