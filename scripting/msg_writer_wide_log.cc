/*
 * Converts 16-bit text for log_impl, but only when m_log is set.
 */
#include "scripting/msg_writer.h"
#include "scripting/wchar_wrapper.h"

void MsgWriter::log(ShortWString const& text) {
  if (!m_log) return;
  WcharWrapper wrapper(text);
  log_impl(wrapper.m_charStr);
}
