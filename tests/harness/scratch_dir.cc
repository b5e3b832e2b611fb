/*
 * Creates a uniquely named directory with tmp/ and diag/ inside it, gives access to the files
 * there and deletes the whole tree at the end. Setup errors throw, whereas reading something
 * absent gives an empty result and failures during removal are ignored.
 */
#include "harness/scratch_dir.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel::harness {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened counts as empty.
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  // A nonzero value would stop the walk, so one entry that cannot be removed does not keep the
  // others.
  return 0;
}

// The base must not be /tmp or below it: the host's /tmp is replaced by a bind mount.
std::string scratchBase() {
  const char* base = "/var/tmp";
  char resolved[PATH_MAX];
  if (realpath(base, resolved) == nullptr) fail(std::string("realpath ") + base);
  std::string real = resolved;
  // Tested on the resolved path, since /var/tmp may be a symbolic link. The slash in "/tmp/" keeps
  // a name like /tmpfiles from matching.
  if (real == "/tmp" || real.rfind("/tmp/", 0) == 0) {
    throw std::runtime_error(std::string(base) + " resolves into /tmp");
  }
  return real;
}

}  // namespace

ScratchDir::ScratchDir() {
  std::string pattern = scratchBase() + "/vantrel-host-XXXXXX";
  // mkdtemp writes the chosen name over the X's in pattern itself.
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp " + pattern);
  root_ = pattern;
  if (mkdir(tmpDir().c_str(), 0700) != 0) fail("mkdir " + tmpDir());
  // mkdir's mode is cut by the umask, so chmod sets the usual /tmp mode: open to all users, with
  // the sticky bit.
  if (chmod(tmpDir().c_str(), 01777) != 0) fail("chmod " + tmpDir());
  if (mkdir(diagDir().c_str(), 0700) != 0) fail("mkdir " + diagDir());
}

// Contents are visited before their directory, which must be empty to be removed. Symbolic links
// are not followed, so their targets stay.
ScratchDir::~ScratchDir() { nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

void ScratchDir::writeTmpFile(const std::string& name, const std::string& content) const {
  writeFile(inTmp(name), content);
}

std::optional<std::string> ScratchDir::readTmpFile(const std::string& name) const {
  return readFile(inTmp(name));
}

std::vector<std::string> ScratchDir::tmpEntries() const { return entries(tmpDir()); }

std::vector<std::string> ScratchDir::sanitizerReports() const {
  std::vector<std::string> reports;
  for (const std::string& name : entries(diagDir())) {
    // diag/ also holds the host's stderr file, which is not a report.
    if (name.rfind("asan", 0) != 0 && name.rfind("ubsan", 0) != 0) continue;
    reports.push_back(name + ":\n" + readFile(diagDir() + "/" + name).value_or(""));
  }
  return reports;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing here brings out a failed write, or a failed open, that the destructor would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace vantrel::harness
