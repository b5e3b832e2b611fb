#pragma once

#include <exception>
#include <string>

// A request-level error; its text reaches the page in an error reply.
class lib_exception : public std::exception {
 public:
  lib_exception(char const* message, bool argumentError);
  ~lib_exception() override;
  char const* what() const noexcept override;

  bool m_argumentError;
  std::string m_message;
};

class invalid_args : public lib_exception {
 public:
  invalid_args();
  ~invalid_args() override;
};

class conversion_error : public lib_exception {
 public:
  conversion_error();
  ~conversion_error() override;
};
