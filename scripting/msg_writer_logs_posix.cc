// The log forms that only the macOS and Linux builds have: numbers and 16-bit text.
#include "scripting/msg_writer.h"
#include "scripting/wchar_wrapper.h"

void MsgWriter::log(unsigned long number) { log_iimpl(number); }

void MsgWriter::log_iimpl(unsigned long number) { log_impl(std::to_string(number)); }

void MsgWriter::log(ShortWString const& text) {
  if (!m_log) return;
  WcharWrapper wrapper(text);
  log_impl(wrapper.m_charStr);
}
