#pragma once
// The frame of every export: nothing thrown inside leaves the library. The user sees one error
// box and the caller gets the export's default result.
#include "online/Helpers.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace orvanta::app
{
namespace detail
{
inline void ShowCaught(std::string_view text) noexcept
{
    try
    {
        ShowErrorMessage("Exception", text);
    }
    catch (...)
    {
        // Not even the box could be shown; the default result still reaches the caller.
    }
}
} // namespace detail

template <typename Result, typename Body>
Result GuardedCall(Result fallback, Body&& body) noexcept
{
    try
    {
        return std::forward<Body>(body)();
    }
    catch (const std::exception& error)
    {
        detail::ShowCaught(error.what());
    }
    catch (...)
    {
        detail::ShowCaught("Unknown error");
    }
    return fallback;
}

template <typename Body>
void GuardedCall(Body&& body) noexcept
{
    try
    {
        std::forward<Body>(body)();
    }
    catch (const std::exception& error)
    {
        detail::ShowCaught(error.what());
    }
    catch (...)
    {
        detail::ShowCaught("Unknown error");
    }
}
} // namespace orvanta::app
