/*
 * Gives request errors their text and their argument flag. Both derived classes carry the same
 * message and set the flag, so a handler can tell them apart only by type.
 */
#include "scripting/exceptions.h"

namespace {
char const kInvalidArguments[] = "Invalid arguments";
}

lib_exception::lib_exception(char const* message, bool argumentError)
    : m_argumentError(argumentError), m_message(message) {}

lib_exception::~lib_exception() = default;

char const* lib_exception::what() const noexcept { return m_message.c_str(); }

invalid_args::invalid_args() : lib_exception(kInvalidArguments, true) {}

invalid_args::~invalid_args() = default;

conversion_error::conversion_error() : lib_exception(kInvalidArguments, true) {}

conversion_error::~conversion_error() = default;
