/*
 * Sends length-prefixed messages to the browser and copies each to the log. create makes the one
 * shared writer, whose constructor takes over the output through switchStdout; before that, get
 * returns an empty pointer. Writing and logging run directly in the calling thread, not through
 * m_ioContext, which only loop runs.
 */
#include "scripting/msg_writer.h"

#include <cstdint>

boost::shared_ptr<MsgWriter> MsgWriter::m_writer;

MsgWriter::MsgWriter(boost::asio::io_context& owner)
    : boost::asio::io_context::service(owner),
      m_work(new boost::asio::io_context::work(m_ioContext)) {
  switchStdout();
}

MsgWriter::~MsgWriter() {
  m_work.reset();
  m_ioContext.stop();
}

void MsgWriter::create(boost::asio::io_context& owner) {
  if (m_writer) return;
  m_writer.reset(new MsgWriter(owner));
}

boost::shared_ptr<MsgWriter> MsgWriter::get() { return m_writer; }

void MsgWriter::write(std::string const& text) { write_impl(text); }
void MsgWriter::log(std::string_view text) { logLine(text.data(), text.size()); }
void MsgWriter::use_log_file(std::string const& path) { use_file_impl(path); }

void MsgWriter::shutdown_service() {
  // The work object keeps loop from returning while there is nothing to do; stop then ends it
  // without waiting for queued handlers.
  m_work.reset();
  m_ioContext.stop();
}

void MsgWriter::loop() { m_ioContext.run(); }

void MsgWriter::write_impl(std::string const& text) {
  logLine(text.data(), text.size());
  if (!m_out) return;
  // The prefix is four bytes in the machine's own byte order and counts bytes, not characters: {}
  // is preceded by the number 2.
  auto length = static_cast<std::uint32_t>(text.size());
  std::fwrite(&length, sizeof length, 1, m_out);
  std::fwrite(text.data(), 1, text.size(), m_out);
  std::fflush(m_out);
}

void MsgWriter::log_impl(std::string const& text) { logLine(text.data(), text.size()); }

void MsgWriter::use_file_impl(std::string const& path) {
  // Closes the old log before the new one is opened, as both may be the same file. If opening
  // fails, m_log stays empty and logLine does nothing.
  m_log.reset();
  m_log.reset(openLogFile(path));
}

void MsgWriter::logLine(char const* data, std::size_t size) {
  if (!m_log) return;
  std::fwrite(data, 1, size, m_log.get());
  std::fputc('\n', m_log.get());
  std::fflush(m_log.get());
}

void create_log() {
  boost::asio::io_context owner;
  MsgWriter::create(owner);
  std::string directory = MsgWriter::logDirectory();
  if (directory.empty()) return;
  std::string path = directory + "/crypto.txt";
  if (MsgWriter::logFileExists(path)) MsgWriter::get()->use_log_file(path);
}
