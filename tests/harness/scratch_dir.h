#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel::harness {

// A private directory for host runs, removed with everything in it when the object ends.
// Its subdirectory tmp/ is what a host sees as /tmp; diag/ collects sanitizer reports and what the
// host wrote to standard error before it closed it. The directory lies outside /tmp so that its
// absolute path stays reachable from inside the host's own mount namespace.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& root() const { return root_; }
  std::string tmpDir() const { return root_ + "/tmp"; }
  std::string diagDir() const { return root_ + "/diag"; }
  // The path, as the test sees it, of what the host sees as /tmp/<name>.
  std::string inTmp(const std::string& name) const { return tmpDir() + "/" + name; }

  void writeTmpFile(const std::string& name, const std::string& content) const;
  std::optional<std::string> readTmpFile(const std::string& name) const;
  // Names in the host's /tmp, sorted.
  std::vector<std::string> tmpEntries() const;
  // Every sanitizer report file, as "name:\ncontent".
  std::vector<std::string> sanitizerReports() const;

 private:
  std::string root_;
};

std::optional<std::string> readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace vantrel::harness
