#pragma once

// Runs a piece of the scripting core in a forked child and brings back what it wrote to the
// browser.
//
// The message writer takes standard output away from its process for good: it duplicates the
// descriptor and closes stdout and stderr. Made inside the test process it would take GoogleTest's
// own output with it, so every test that lets an object write runs the object in a child: the
// child points descriptor 1 at a pipe, makes the writer there (without the log file) and runs the
// action; the parent splits what arrives into frames (a 4-byte length in machine order and that
// many bytes). The child keeps the parent's registry, id counter and query id as they stood at
// the fork, and whatever it changes dies with it.
//
// GoogleTest output written in the child is lost, so assertions belong in the parent. The action
// reports what the parent should check through note(), one line per call; an exception that leaves
// the action is noted as its last line.

#include <gtest/gtest.h>
#include <json/json.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "scripting/exceptions.h"
#include "scripting/msg_writer.h"

namespace vantrel::unit {

struct ChildRun {
  // The texts of the frames, in the order written.
  std::vector<std::string> frames;
  // The lines the child noted, in order.
  std::vector<std::string> notes;
  // Empty when the output was whole frames; otherwise what was wrong with it.
  std::string wireError;
  // The child's wait status.
  int status = -1;

  bool exitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

  // Every frame but the marks, parsed as JSON; a frame that is not JSON fails the test.
  std::vector<Json::Value> messages() const;
  // The frames written after mark(label) and before the next mark.
  std::vector<std::string> after(std::string const& label) const;
};

inline std::ostream& operator<<(std::ostream& out, ChildRun const& run) {
  out << "status " << run.status;
  if (!run.wireError.empty()) out << ", wire: " << run.wireError;
  out << ", notes:";
  for (std::string const& line : run.notes) out << "\n  " << line;
  out << "\nframes:";
  for (std::string const& frame : run.frames) out << "\n  " << frame.substr(0, 300);
  return out;
}

struct ChildOptions {
  // Make the message writer before the action runs.
  bool withWriter = true;
  // Leave through exit(), so that static objects are destroyed, instead of _exit().
  bool runExitHandlers = false;
};

namespace detail {
inline int g_noteFd = -1;

inline void writeAll(int fd, char const* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

inline std::string describeEscape() {
  try {
    throw;
  } catch (std::bad_alloc const&) {
    return "bad_alloc";
  } catch (lib_exception const& e) {
    return std::string("lib_exception: ") + e.what();
  } catch (std::exception const& e) {
    return std::string("std::exception: ") + e.what();
  } catch (...) {
    return "unknown";
  }
}

inline std::string splitFrames(std::string const& wire, std::vector<std::string>& frames) {
  std::size_t offset = 0;
  while (offset < wire.size()) {
    if (wire.size() - offset < 4) return "a cut length prefix at byte " + std::to_string(offset);
    std::uint32_t length = 0;
    std::memcpy(&length, wire.data() + offset, 4);
    offset += 4;
    if (wire.size() - offset < length) return "a cut frame at byte " + std::to_string(offset);
    frames.push_back(wire.substr(offset, length));
    offset += length;
  }
  return "";
}
}  // namespace detail

// In the child: one line for the parent. The line should not hold a line feed.
inline void note(std::string const& line) {
  std::string text = line + "\n";
  detail::writeAll(detail::g_noteFd, text.data(), text.size());
}

// In the child: a frame of its own that labels the frames written after it. Replies are JSON
// objects, so a label never looks like one.
inline void mark(std::string const& label) { MsgWriter::get()->write("#" + label); }

// In the child: runs the step and notes "ok" or what left it, so that a sequence can go on
// after a step that throws.
inline void noteOutcome(std::function<void()> const& step) {
  try {
    step();
    note("ok");
  } catch (...) {
    note("escaped " + detail::describeEscape());
  }
}

inline ChildRun runInChild(std::function<void()> const& action, ChildOptions options = {}) {
  ChildRun run;
  int framePipe[2];
  int notePipe[2];
  if (pipe(framePipe) != 0 || pipe(notePipe) != 0) {
    run.wireError = "pipe failed";
    return run;
  }
  // What GoogleTest has buffered would otherwise reach the pipe when the writer flushes stdout.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(framePipe[0]);
    close(notePipe[0]);
    dup2(framePipe[1], STDOUT_FILENO);
    close(framePipe[1]);
    detail::g_noteFd = notePipe[1];
    // A conversion or a chunking that never ends shows up as a killed child, not a hung test.
    alarm(120);
    if (options.withWriter) {
      // The writer is made directly rather than through create_log(), which would empty a
      // crypto.txt that someone keeps in /tmp.
      static boost::asio::io_context owner;
      MsgWriter::create(owner);
    }
    try {
      action();
    } catch (...) {
      note("escaped " + detail::describeEscape());
    }
    if (options.runExitHandlers) std::exit(0);
    _exit(0);
  }
  close(framePipe[1]);
  close(notePipe[1]);

  std::string wire;
  std::string notes;
  pollfd fds[2] = {{framePipe[0], POLLIN, 0}, {notePipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&wire, &notes};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (pollfd const& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  waitpid(pid, &run.status, 0);

  run.wireError = detail::splitFrames(wire, run.frames);
  std::istringstream lines(notes);
  for (std::string line; std::getline(lines, line);) run.notes.push_back(line);
  return run;
}

inline Json::Value parseJson(std::string const& text) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  bool parsed = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  EXPECT_TRUE(parsed) << errors << " in " << text.substr(0, 200);
  return value;
}

inline std::vector<Json::Value> ChildRun::messages() const {
  std::vector<Json::Value> parsed;
  for (std::string const& frame : frames) {
    if (frame.empty() || frame[0] != '#') parsed.push_back(parseJson(frame));
  }
  return parsed;
}

inline std::vector<std::string> ChildRun::after(std::string const& label) const {
  std::vector<std::string> found;
  bool inside = false;
  for (std::string const& frame : frames) {
    bool isMark = !frame.empty() && frame[0] == '#';
    if (isMark) {
      if (inside) break;
      inside = frame == "#" + label;
    } else if (inside) {
      found.push_back(frame);
    }
  }
  return found;
}

}  // namespace vantrel::unit
