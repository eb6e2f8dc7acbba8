#pragma once
// Language texts used as printf formats: a translation is outside input, so its specifiers are
// checked against the arguments before anything is formatted, and a text that does not match
// them gives way to the program's own format.
#include "base/NString.h"

#include <initializer_list>
#include <variant>

// One argument: a text, an integer or a floating-point number.
using FormatArgument = std::variant<const WCHAR*, long long, double>;

// True when the format's specifiers take exactly the arguments, one by one and of their kinds
// (%s a text; %d %i %u %x %X %c an integer; %f %e %g a number; %% none), with at most the flags
// "-+ 0#", a width and a precision in digits, and the sizes l, ll, h. %n, "*", positional
// arguments and anything unknown never match.
bool FormatMatches(const WCHAR* format, std::initializer_list<FormatArgument> arguments);

// The arguments formatted by the format when it matches them, else by the fallback (which the
// program supplies and which must match); at most 1024 units.
NString FormatChecked(const WCHAR* format, const WCHAR* fallback, std::initializer_list<FormatArgument> arguments);
