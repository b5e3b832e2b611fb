#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "scripting/short_wchar.h"

// The only code that writes to the browser. It takes the channel away from standard output when
// it is made, frames every message with its length, and mirrors events and messages into the
// diagnostic log when its file exists.
class MsgWriter : public boost::asio::io_context::service {
 public:
  explicit MsgWriter(boost::asio::io_context& owner);
  ~MsgWriter() override;
  MsgWriter(MsgWriter const&) = delete;
  MsgWriter& operator=(MsgWriter const&) = delete;

  static void create(boost::asio::io_context& owner);
  static boost::shared_ptr<MsgWriter> get();

  void write(std::string const& text);
  void log(std::string_view text);
  // The number and 16-bit forms exist in the macOS and Linux builds only.
  void log(unsigned long number);
  void log(ShortWString const& text);
  void use_log_file(std::string const& path);
  void shutdown_service() override;
  void loop();
  void switchStdout();

  // The directory of the log file, or empty when the platform names none.
  static std::string logDirectory();
  static bool logFileExists(std::string const& path);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using File = std::unique_ptr<std::FILE, FileCloser>;

  void write_impl(std::string const& text);
  void log_impl(std::string const& text);
  void log_iimpl(unsigned long number);
  void use_file_impl(std::string const& path);
  void logLine(char const* data, std::size_t size);

  // Opens the log file only when it is safe to write: see the platform's body.
  static std::FILE* openLogFile(std::string const& path);

  boost::asio::io_context m_ioContext;
  std::unique_ptr<boost::asio::io_context::work> m_work;
  File m_log;
  std::FILE* m_out = nullptr;

  static boost::shared_ptr<MsgWriter> m_writer;
};

// Makes the writer once and (re)opens the log when its file exists.
void create_log();
